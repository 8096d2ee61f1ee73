#include "platform/linux/DesktopColourScheme.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "platform/linux/SdBus.h"

namespace sectavel {

namespace {

using namespace sdbus;

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The value as the portal types it (uint32); anything out of range or of another type counts as
// no preference.
std::uint32_t colourSchemeValue(const PlainValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    if (!number || *number < 0 || *number > 2) return 0;
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

struct DesktopColourSchemeSignal {
    // SettingChanged (s namespace, s key, v value): the colour scheme's changes are kept.
    static int handle(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* nameSpace = nullptr;
        const char* key = nullptr;
        if (sd().sd_bus_message_read(message, "ss", &nameSpace, &key) <= 0 || !nameSpace || !key) return 0;
        if (std::strcmp(nameSpace, kAppearance) != 0 || std::strcmp(key, kColorScheme) != 0) return 0;
        static_cast<DesktopColourScheme*>(userdata)->changed_ = colourSchemeValue(readVariant(message));
        return 0;
    }
};

DesktopColourScheme::DesktopColourScheme()
    : DesktopColourScheme(environmentOr("DBUS_SESSION_BUS_ADDRESS", defaultSessionAddress())) {}

DesktopColourScheme::DesktopColourScheme(std::string sessionBusAddress) : address_(std::move(sessionBusAddress)) {}

DesktopColourScheme::~DesktopColourScheme() { drop(); }

void DesktopColourScheme::drop() {
    if (match_) sd().sd_bus_slot_unref(match_);
    match_ = nullptr;
    if (bus_) sd().sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

bool DesktopColourScheme::connect() {
    if (bus_) return true;
    bus_ = openBus(address_, "sectavel-appearance");
    if (!bus_) return false;
    // Asked for before the first read, so that no change falls between the two.
    if (sd().sd_bus_match_signal(bus_, &match_, kPortalService, kPortalPath, kPortalSettingsInterface,
                                 "SettingChanged", &DesktopColourSchemeSignal::handle, this) < 0) {
        drop();
        return false;
    }
    return true;
}

std::uint32_t DesktopColourScheme::read() {
    if (!connect()) return 0;
    const std::uint32_t value = colourSchemeValue(readPortalSetting(bus_, kAppearance, kColorScheme));
    // A change that came while the call waited is older than the answer.
    while (sd().sd_bus_process(bus_, nullptr) > 0) {
    }
    changed_.reset();
    if (sd().sd_bus_is_open(bus_) <= 0) drop();
    return value;
}

int DesktopColourScheme::descriptor() const { return bus_ ? sd().sd_bus_get_fd(bus_) : -1; }

std::optional<std::uint32_t> DesktopColourScheme::takeChanges() {
    if (!bus_) return std::nullopt;
    while (sd().sd_bus_process(bus_, nullptr) > 0) {
    }
    if (sd().sd_bus_is_open(bus_) <= 0) drop();
    return std::exchange(changed_, std::nullopt);
}

}  // namespace sectavel
