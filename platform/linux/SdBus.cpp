#include "platform/linux/SdBus.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "platform/linux/RuntimeLibrary.h"

#ifndef SECTAVEL_LIBSYSTEMD_SONAME
#error "SECTAVEL_LIBSYSTEMD_SONAME must name libsystemd to load (set by platform/linux/Services.cmake)"
#endif

namespace sectavel::sdbus {

namespace {
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;
}  // namespace

// The library, or nullptr (told once on standard error) when it cannot be loaded.
const SdBus* sdBus() {
    static const std::unique_ptr<SdBus> library = []() -> std::unique_ptr<SdBus> {
        RuntimeLibrary systemd(SECTAVEL_LIBSYSTEMD_SONAME, "no power services");
        auto l = std::make_unique<SdBus>();
#define SECTAVEL_BIND(name) l->name = systemd.function<decltype(&::name)>(#name)
        SECTAVEL_BIND(sd_bus_call_method);
        SECTAVEL_BIND(sd_bus_error_free);
        SECTAVEL_BIND(sd_bus_get_fd);
        SECTAVEL_BIND(sd_bus_match_signal);
        SECTAVEL_BIND(sd_bus_slot_unref);
        SECTAVEL_BIND(sd_bus_error_has_name);
        SECTAVEL_BIND(sd_bus_flush_close_unref);
        SECTAVEL_BIND(sd_bus_get_property_string);
        SECTAVEL_BIND(sd_bus_get_property_trivial);
        SECTAVEL_BIND(sd_bus_is_open);
        SECTAVEL_BIND(sd_bus_message_enter_container);
        SECTAVEL_BIND(sd_bus_message_exit_container);
        SECTAVEL_BIND(sd_bus_message_peek_type);
        SECTAVEL_BIND(sd_bus_message_read);
        SECTAVEL_BIND(sd_bus_message_read_basic);
        SECTAVEL_BIND(sd_bus_message_skip);
        SECTAVEL_BIND(sd_bus_message_unref);
        SECTAVEL_BIND(sd_bus_negotiate_fds);
        SECTAVEL_BIND(sd_bus_new);
        SECTAVEL_BIND(sd_bus_process);
        SECTAVEL_BIND(sd_bus_set_address);
        SECTAVEL_BIND(sd_bus_set_bus_client);
        SECTAVEL_BIND(sd_bus_set_description);
        SECTAVEL_BIND(sd_bus_set_method_call_timeout);
        SECTAVEL_BIND(sd_bus_start);
#undef SECTAVEL_BIND
        if (!systemd.loaded()) return nullptr;
        return l;
    }();
    return library.get();
}

std::string environmentOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

std::string defaultSessionAddress() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? "unix:path=" + std::string(runtime) + "/bus" : std::string();
}

sd_bus* openBus(const std::string& address, const char* description) {
    if (address.empty() || !sdBus()) return nullptr;
    sd_bus* bus = nullptr;
    if (sd().sd_bus_new(&bus) < 0) return nullptr;
    const bool ready = sd().sd_bus_set_address(bus, address.c_str()) >= 0 &&
                       sd().sd_bus_set_bus_client(bus, 1) >= 0 && sd().sd_bus_negotiate_fds(bus, 1) >= 0 &&
                       sd().sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec) >= 0 &&
                       sd().sd_bus_set_description(bus, description) >= 0 && sd().sd_bus_start(bus) >= 0;
    if (!ready) {
        sd().sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return bus;
}

sd_bus* liveBus(sd_bus*& bus, const std::string& address, const char* description, bool& reopened) {
    reopened = false;
    if (bus) {
        // Deals with what came in unasked (NameAcquired, a stray call) and notices a broken link.
        while (sd().sd_bus_process(bus, nullptr) > 0) {
        }
        if (sd().sd_bus_is_open(bus) > 0) return bus;
        sd().sd_bus_flush_close_unref(bus);
        bus = nullptr;
        reopened = true;
    }
    bus = openBus(address, description);
    return bus;
}

PlainValue readVariant(sd_bus_message* message) {
    for (int depth = 0; depth < 4; ++depth) {
        char type = 0;
        const char* contents = nullptr;
        if (sd().sd_bus_message_peek_type(message, &type, &contents) <= 0) return {};
        if (type == SD_BUS_TYPE_VARIANT) {
            if (sd().sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) <= 0) return {};
            continue;
        }
        switch (type) {
            case SD_BUS_TYPE_BYTE: {
                std::uint8_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return std::int64_t{v};
                return {};
            }
            case SD_BUS_TYPE_INT16: {
                std::int16_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return std::int64_t{v};
                return {};
            }
            case SD_BUS_TYPE_UINT16: {
                std::uint16_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return std::int64_t{v};
                return {};
            }
            case SD_BUS_TYPE_INT32: {
                std::int32_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return std::int64_t{v};
                return {};
            }
            case SD_BUS_TYPE_UINT32: {
                std::uint32_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return std::int64_t{v};
                return {};
            }
            case SD_BUS_TYPE_INT64: {
                std::int64_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0) return v;
                return {};
            }
            case SD_BUS_TYPE_UINT64: {
                std::uint64_t v = 0;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0)
                    return static_cast<std::int64_t>(std::min<std::uint64_t>(
                        v, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
                return {};
            }
            case SD_BUS_TYPE_STRING: {
                const char* v = nullptr;
                if (sd().sd_bus_message_read_basic(message, type, &v) > 0 && v) return std::string(v);
                return {};
            }
            default:
                return {};
        }
    }
    return {};
}

PlainValue readPortalSetting(sd_bus* bus, const char* nameSpace, const char* key) {
    BusError error;
    Message reply;
    int r = sd().sd_bus_call_method(bus, kPortalService, kPortalPath, kPortalSettingsInterface, "ReadOne",
                                    &error.error, &reply.message, "ss", nameSpace, key);
    if (r < 0 && error.is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
        // The first version of the interface only has Read.
        BusError again;
        r = sd().sd_bus_call_method(bus, kPortalService, kPortalPath, kPortalSettingsInterface, "Read",
                                    &again.error, &reply.message, "ss", nameSpace, key);
    }
    if (r < 0) return {};
    return readVariant(reply.message);
}

}  // namespace sectavel::sdbus
