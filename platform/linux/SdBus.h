#pragma once

// sd-bus from libsystemd, bound at run time, and what the Linux services built on it share: the
// owners of its objects, the opening of a connection, and the desktop portal's settings.
// Included only by the services' own sources (the library's header is theirs).

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <variant>

namespace sectavel::sdbus {

// sd-bus from libsystemd, bound at the first use of a bus: a program that never asks for a power
// service or the desktop's colour scheme never loads it.
struct SdBus {
    decltype(&::sd_bus_call_method) sd_bus_call_method = nullptr;
    decltype(&::sd_bus_error_free) sd_bus_error_free = nullptr;
    decltype(&::sd_bus_get_fd) sd_bus_get_fd = nullptr;
    decltype(&::sd_bus_match_signal) sd_bus_match_signal = nullptr;
    decltype(&::sd_bus_slot_unref) sd_bus_slot_unref = nullptr;
    decltype(&::sd_bus_error_has_name) sd_bus_error_has_name = nullptr;
    decltype(&::sd_bus_flush_close_unref) sd_bus_flush_close_unref = nullptr;
    decltype(&::sd_bus_get_property_string) sd_bus_get_property_string = nullptr;
    decltype(&::sd_bus_get_property_trivial) sd_bus_get_property_trivial = nullptr;
    decltype(&::sd_bus_is_open) sd_bus_is_open = nullptr;
    decltype(&::sd_bus_message_enter_container) sd_bus_message_enter_container = nullptr;
    decltype(&::sd_bus_message_exit_container) sd_bus_message_exit_container = nullptr;
    decltype(&::sd_bus_message_peek_type) sd_bus_message_peek_type = nullptr;
    decltype(&::sd_bus_message_read) sd_bus_message_read = nullptr;
    decltype(&::sd_bus_message_read_basic) sd_bus_message_read_basic = nullptr;
    decltype(&::sd_bus_message_skip) sd_bus_message_skip = nullptr;
    decltype(&::sd_bus_message_unref) sd_bus_message_unref = nullptr;
    decltype(&::sd_bus_negotiate_fds) sd_bus_negotiate_fds = nullptr;
    decltype(&::sd_bus_new) sd_bus_new = nullptr;
    decltype(&::sd_bus_process) sd_bus_process = nullptr;
    decltype(&::sd_bus_set_address) sd_bus_set_address = nullptr;
    decltype(&::sd_bus_set_bus_client) sd_bus_set_bus_client = nullptr;
    decltype(&::sd_bus_set_description) sd_bus_set_description = nullptr;
    decltype(&::sd_bus_set_method_call_timeout) sd_bus_set_method_call_timeout = nullptr;
    decltype(&::sd_bus_start) sd_bus_start = nullptr;
};

// The library, or nullptr (told once on standard error) when it cannot be loaded.
const SdBus* sdBus();
// Only where a bus object exists, so the library is loaded.
inline const SdBus& sd() { return *sdBus(); }

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalSettingsInterface = "org.freedesktop.portal.Settings";

// Owners of sd-bus objects for one call.
struct BusError {
    sd_bus_error error{};
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() {
        if (sdBus()) sd().sd_bus_error_free(&error);
    }
    bool is(const char* name) const { return sd().sd_bus_error_has_name(&error, name) > 0; }
};

struct Message {
    sd_bus_message* message = nullptr;
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() {
        if (message) sd().sd_bus_message_unref(message);
    }
};

std::string environmentOr(const char* name, std::string fallback);
// The session bus of the user's runtime folder; empty without one.
std::string defaultSessionAddress();

// Opens a client connection to the bus at `address`; nullptr when that cannot be done.
sd_bus* openBus(const std::string& address, const char* description);

// Keeps a connection while it is open; a closed one is dropped and a new one opened.
// `reopened` is set when an open connection had broken and was replaced.
sd_bus* liveBus(sd_bus*& bus, const std::string& address, const char* description, bool& reopened);

// A value read out of a variant: a whole number of any D-Bus integer type, or a text.
using PlainValue = std::variant<std::monostate, std::int64_t, std::string>;

// Reads the variant at the reader's position, looking through variants nested in it (the first
// version of the portal's Read wraps its answer twice).
PlainValue readVariant(sd_bus_message* message);

// One of the desktop's settings through the portal; nothing when it cannot be read.
PlainValue readPortalSetting(sd_bus* bus, const char* nameSpace, const char* key);

}  // namespace sectavel::sdbus
