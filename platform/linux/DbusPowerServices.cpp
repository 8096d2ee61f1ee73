/*
 * Holds the screen and the machine awake, and reads the battery state and idle delays, through
 * blocking sd-bus calls on two connections opened on first use. systemBus() and sessionBus() hand
 * out a live connection or null, and a null one only disables the part that needs it. The hold is
 * two independent pieces of state, the screen saver cookie and the logind descriptor:
 * RequestBacklight fills them, ResetIdleTimer refills a missing one while held_ is set, and
 * ReleaseBacklight empties both. Status and time-out readings keep nothing between calls.
 */
#include "platform/linux/DbusPowerServices.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/linux/SdBus.h"


namespace sectavel {
namespace {

using namespace sdbus;

constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindInterface = "org.freedesktop.login1.Manager";

constexpr const char* kUPowerService = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kUPowerInterface = "org.freedesktop.UPower";
constexpr const char* kDisplayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// UPower's device states.
constexpr std::uint32_t kStateDischarging = 2;
constexpr std::uint32_t kStatePendingDischarge = 6;

// Lies outside the 0 to 100 that ReadPowerStatus clamps to, so it cannot be mistaken for a real
// charge.
constexpr int kNoPercentage = 255;
// Whole seconds from microseconds: sub-second delays count as one second, "infinity" and 0 as
// not set, anything beyond 32 bits as the largest value.
std::uint32_t secondsFromUsec(std::uint64_t usec) {
    // Must come before the division: the "infinity" value would otherwise end up as the largest
    // 32-bit delay instead of 0.
    if (usec == 0 || usec == std::numeric_limits<std::uint64_t>::max()) return 0;
    // 1,500,000 gives 1; 400,000 divides to 0 and is raised to 1, because 0 is reserved for "not
    // set".
    const std::uint64_t seconds = std::max<std::uint64_t>(usec / 1'000'000, 1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}
// A delay in seconds among the desktop's settings; 0 when it is off (0 or negative).
std::optional<std::uint32_t> portalSeconds(const PlainValue& value) {
    // Anything but an integer gives nullopt, which the callers turn into 0.
    const auto* number = std::get_if<std::int64_t>(&value);
    if (!number) return std::nullopt;
    if (*number <= 0) return 0u;
    // Capped while still 64 bits wide: 5,000,000,000 becomes 4,294,967,295, where a bare cast
    // would wrap to 705,032,704.
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(*number, std::numeric_limits<std::uint32_t>::max()));
}

// A field stays empty when the reply did not carry that property, so "absent" remains distinct
// from false or 0.
struct DisplayDevice {
    std::optional<bool> isPresent;
    std::optional<double> percentage;
    std::optional<std::uint32_t> state;
};

// Reads the display device's properties in one call.
std::optional<DisplayDevice> readDisplayDevice(sd_bus* bus) {
    BusError error;
    Message reply;
    if (sd().sd_bus_call_method(bus, kUPowerService, kDisplayDevicePath, kPropertiesInterface, "GetAll",
                                &error.error, &reply.message, "s", kDeviceInterface) < 0)
        return std::nullopt;
    sd_bus_message* m = reply.message;
    // The reply is one array of name and variant pairs; the properties may come in any order, so
    // they are picked out by name.
    if (sd().sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return std::nullopt;
    DisplayDevice device;
    while (sd().sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        // sd-bus hands out a pointer into the message, valid only as long as reply lives; it is
        // not freed here.
        const char* name = nullptr;
        if (sd().sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &name) <= 0 || !name) return std::nullopt;
        const std::string_view key(name);
        int read = 0;
        if (key == "IsPresent") {
            // sd-bus stores a D-Bus boolean through an int pointer; a C++ bool here would be
            // written past its end.
            int value = 0;
            read = sd().sd_bus_message_read(m, "v", "b", &value);
            if (read > 0) device.isPresent = value != 0;
        } else if (key == "Percentage") {
            double value = 0;
            read = sd().sd_bus_message_read(m, "v", "d", &value);
            if (read > 0) device.percentage = value;
        } else if (key == "State") {
            std::uint32_t value = 0;
            read = sd().sd_bus_message_read(m, "v", "u", &value);
            if (read > 0) device.state = value;
        } else {
            // The unwanted value still has to be consumed, since sd-bus refuses to leave a
            // container that has unread content.
            read = sd().sd_bus_message_skip(m, "v");
        }
        // A property of an unexpected type leaves the reader inside it: give up on the device.
        if (read <= 0) return std::nullopt;
        if (sd().sd_bus_message_exit_container(m) < 0) return std::nullopt;
    }
    return device;
}

}  // namespace

// The environment is read once, here; no connection is opened until an operation needs it.
DbusPowerServices::DbusPowerServices()
    : DbusPowerServices(environmentOr("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/run/dbus/system_bus_socket"),
                        environmentOr("DBUS_SESSION_BUS_ADDRESS", defaultSessionAddress())) {}

DbusPowerServices::DbusPowerServices(std::string systemBusAddress, std::string sessionBusAddress)
    : systemAddress_(std::move(systemBusAddress)), sessionAddress_(std::move(sessionBusAddress)) {}

DbusPowerServices::~DbusPowerServices() {
    // Has to precede the closing of the connections, because UnInhibit is sent over session_.
    ReleaseBacklight();
    if (system_) sd().sd_bus_flush_close_unref(system_);
    if (session_) sd().sd_bus_flush_close_unref(session_);
}

sd_bus* DbusPowerServices::systemBus() {
    // Not looked at afterwards: the logind lock hangs on its own descriptor, so a new system
    // connection does not invalidate it.
    bool reopened = false;
    return liveBus(system_, systemAddress_, "sectavel-system", reopened);
}

// With the stale cookie cleared, screenSaverInhibited() turns false and a later ResetIdleTimer
// asks again while the hold is on.
sd_bus* DbusPowerServices::sessionBus() {
    bool reopened = false;
    sd_bus* bus = liveBus(session_, sessionAddress_, "sectavel-session", reopened);
    // The desktop drops an inhibition when the connection that asked for it goes away.
    if (reopened) screenSaverCookie_.reset();
    return bus;
}

void DbusPowerServices::inhibitScreenSaver() {
    sd_bus* bus = sessionBus();
    if (!bus) return;
    BusError error;
    Message reply;
    if (sd().sd_bus_call_method(bus, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, "Inhibit",
                                &error.error, &reply.message, "ss", kApplicationName, kInhibitReason) < 0)
        return;
    std::uint32_t cookie = 0;
    // The optional, not the number, says whether the inhibition is held, so a cookie of 0 counts
    // as well.
    if (sd().sd_bus_message_read(reply.message, "u", &cookie) > 0) screenSaverCookie_ = cookie;
}

void DbusPowerServices::takeSleepLock() {
    sd_bus* bus = systemBus();
    if (!bus) return;
    BusError error;
    Message reply;
    if (sd().sd_bus_call_method(bus, kLogindService, kLogindPath, kLogindInterface, "Inhibit", &error.error,
                                &reply.message, "ssss", "idle:sleep", kApplicationName, kInhibitReason,
                                "block") < 0)
        return;
    // The copy made below is numbered 3 or higher, clear of the standard streams, and
    // close-on-exec, so that a child program cannot keep the lock alive after we close ours. If
    // copying fails, fcntl's -1 is already the "not held" value.
    int fd = -1;
    if (sd().sd_bus_message_read(reply.message, "h", &fd) <= 0 || fd < 0) return;
    // The descriptor belongs to the message; ours is a copy that outlives it.
    sleepLockFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

bool DbusPowerServices::RequestBacklight() {
    // Only a missing half is requested; asking again for a held one would overwrite its cookie or
    // descriptor and leave the old lock with no way to release it.
    if (!screenSaverCookie_) inhibitScreenSaver();
    if (sleepLockFd_ < 0) takeSleepLock();
    // With both halves refused held_ stays false, so ResetIdleTimer does not retry until
    // RequestBacklight is called again.
    held_ = screenSaverCookie_.has_value() || sleepLockFd_ >= 0;
    return held_;
}

void DbusPowerServices::ReleaseBacklight() {
    held_ = false;
    if (screenSaverCookie_) {
        // Copied and cleared first, so the cookie is forgotten even if UnInhibit fails. The call
        // below uses session_ directly because sessionBus() could open a new connection, to which
        // this cookie would mean nothing.
        const std::uint32_t cookie = *screenSaverCookie_;
        screenSaverCookie_.reset();
        // A broken connection has already given the inhibition back.
        if (session_ && sd().sd_bus_is_open(session_) > 0) {
            BusError error;
            sd().sd_bus_call_method(session_, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                    "UnInhibit", &error.error, nullptr, "u", cookie);
        }
    }
    if (sleepLockFd_ >= 0) {
        close(sleepLockFd_);
        // Makes a second release harmless: closing the same number twice could hit an unrelated
        // descriptor that has since reused it.
        sleepLockFd_ = -1;
    }
}

void DbusPowerServices::ResetIdleTimer() {
    // Without a hold no lock may be taken here, yet the activity signal below is sent either way.
    if (held_) {
        if (!screenSaverCookie_) inhibitScreenSaver();
        if (sleepLockFd_ < 0) takeSleepLock();
    }
    if (sd_bus* bus = sessionBus()) {
        BusError error;
        sd().sd_bus_call_method(bus, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                "SimulateUserActivity", &error.error, nullptr, "");
    }
}

std::optional<PowerStatus> DbusPowerServices::ReadPowerStatus() {
    sd_bus* bus = systemBus();
    if (!bus) return std::nullopt;

    // Empty means unreadable, which the line status below must tell apart from a plain "not on
    // battery".
    std::optional<bool> onBattery;
    {
        BusError error;
        int value = 0;
        if (sd().sd_bus_get_property_trivial(bus, kUPowerService, kUPowerPath, kUPowerInterface, "OnBattery",
                                             &error.error, SD_BUS_TYPE_BOOLEAN, &value) >= 0)
            onBattery = value != 0;
    }
    const std::optional<DisplayDevice> display = readDisplayDevice(bus);
    // One source is enough: without the display device the percentage stays 255, and without
    // OnBattery acOnline is false.
    if (!onBattery && !display) return std::nullopt;

    PowerStatus status;
    status.batteryPercent = kNoPercentage;
    // A percentage of 24.9 becomes 24. NaN is ruled out beforehand because clamp would let it
    // through and its conversion to int is undefined.
    if (display && display->isPresent.value_or(false) && display->percentage &&
        std::isfinite(*display->percentage)) {
        status.batteryPercent = static_cast<int>(std::clamp(std::floor(*display->percentage), 0.0, 100.0));
    }
    // An unreadable display device or state counts as not discharging, leaving OnBattery to decide
    // alone. With OnBattery false and state 2, acOnline still comes out false.
    const bool discharging =
        display && display->state &&
        (*display->state == kStateDischarging || *display->state == kStatePendingDischarge);
    // Without OnBattery no line status is known, which counts as not on external power.
    status.acOnline = onBattery.has_value() && !*onBattery && !discharging;
    return status;
}

std::vector<std::uint32_t> DbusPowerServices::ReadPowerTimeouts() {
    // Starts as all zeros at full length, so a step that fails or is skipped leaves its 0 and the
    // positions never shift.
    std::vector<std::uint32_t> timeouts(TimeoutCount, 0);

    if (sd_bus* bus = systemBus()) {
        BusError actionError;
        char* action = nullptr;
        if (sd().sd_bus_get_property_string(bus, kLogindService, kLogindPath, kLogindInterface, "IdleAction",
                                            &actionError.error, &action) >= 0) {
            // The comparison has to finish before the free, as the view points into the string
            // that sd-bus allocated for us.
            const bool acts = action && std::string_view(action) != "ignore";
            std::free(action);
            BusError delayError;
            std::uint64_t usec = 0;
            if (acts && sd().sd_bus_get_property_trivial(bus, kLogindService, kLogindPath, kLogindInterface,
                                                         "IdleActionUSec", &delayError.error,
                                                         SD_BUS_TYPE_UINT64, &usec) >= 0)
                timeouts[IdleActionTimeout] = secondsFromUsec(usec);
        }
    }

    if (sd_bus* bus = sessionBus()) {
        timeouts[SessionIdleDelay] =
            portalSeconds(readPortalSetting(bus, "org.gnome.desktop.session", "idle-delay")).value_or(0);
        constexpr const char* kPowerPlugin = "org.gnome.settings-daemon.plugins.power";
        struct Suspend {
            TimeoutIndex index;
            const char* typeKey;
            const char* delayKey;
        };
        for (const Suspend& suspend :
             {Suspend{SuspendOnExternalPower, "sleep-inactive-ac-type", "sleep-inactive-ac-timeout"},
              Suspend{SuspendOnBattery, "sleep-inactive-battery-type", "sleep-inactive-battery-timeout"}}) {
            // A type that is missing or not a string does not skip the entry; only an explicit
            // "nothing" does, and its delay then stays 0.
            const PlainValue type = readPortalSetting(bus, kPowerPlugin, suspend.typeKey);
            if (const auto* text = std::get_if<std::string>(&type); text && *text == "nothing") continue;
            timeouts[suspend.index] =
                portalSeconds(readPortalSetting(bus, kPowerPlugin, suspend.delayKey)).value_or(0);
        }
    }
    return timeouts;
}

}  // namespace sectavel
