#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PowerServices.h"

struct sd_bus;

namespace sectavel {

// The power services of a Linux desktop, reached over D-Bus with sd-bus.
//
// Backlight hold: two locks taken and given back together.
//   - the screen saver of the session is inhibited (org.freedesktop.ScreenSaver.Inhibit on the
//     session bus, at /org/freedesktop/ScreenSaver); the cookie it returns is given back with
//     UnInhibit. The desktop ties the inhibition to our connection, so the session connection is
//     kept open while it is held.
//   - logind is asked for an "idle:sleep" lock in block mode (org.freedesktop.login1.Manager.Inhibit
//     on the system bus); the lock is the file descriptor it returns, kept open while held and
//     closed to release.
//   RequestBacklight succeeds when at least one of the two is granted. While held, every
//   ResetIdleTimer asks again for a half that was refused, so a screen saver service that comes up
//   after the program is still inhibited.
//
// Idle-timer reset: org.freedesktop.ScreenSaver.SimulateUserActivity on the session bus.
//
// Power status: UPower on the system bus. The line is taken from OnBattery of
// /org/freedesktop/UPower; the battery from its display device (the composite of all batteries),
// /org/freedesktop/UPower/devices/DisplayDevice: Percentage rounded down (so "below 25" keeps its
// meaning), 255 when IsPresent is false (no battery). A display device that is discharging
// (State 2) or about to (State 6, pending discharge) counts as on battery whatever OnBattery says.
// UPower keeps these properties current by itself, so every reading is a fresh one. The reading
// fails when neither OnBattery nor the display device can be read.
//
// Power time-outs, in seconds, in this order (each 0 when it is not set or cannot be read):
//   0. logind's idle action delay, IdleActionUSec, when IdleAction is not "ignore";
//   1. the desktop session's idle delay, after which the screen blanks;
//   2. the desktop's automatic suspend delay on external power;
//   3. the desktop's automatic suspend delay on battery.
// Values 1-3 are GNOME's settings (org.gnome.desktop.session idle-delay, and
// org.gnome.settings-daemon.plugins.power sleep-inactive-ac-timeout and -battery-timeout, skipped
// when the matching -type is "nothing"), read through the desktop portal's settings interface
// (org.freedesktop.portal.Settings on the session bus) because only what the bus offers is read:
// no settings database, no helper process. Desktops whose portal does not expose them leave 0.
// Sub-second delays count as 1 s; seconds are rounded down.
//
// The buses: the system bus from DBUS_SYSTEM_BUS_ADDRESS (else the well-known system socket), the
// session bus from DBUS_SESSION_BUS_ADDRESS (else $XDG_RUNTIME_DIR/bus). A connection is opened
// when first needed and opened again after it broke. Every call waits at most 5 s for its answer.
//
// Nothing here reports an error: no bus, no service, a refused call or an odd answer make the
// operation do nothing (false, nothing, 0), and nothing throws. Window thread only; not copyable.
class DbusPowerServices final : public PowerServices {
public:
    // The buses named by the environment.
    DbusPowerServices();
    // The buses at these D-Bus addresses; an empty address means that bus is not there.
    DbusPowerServices(std::string systemBusAddress, std::string sessionBusAddress);
    ~DbusPowerServices() override;  // gives back whatever is held
    DbusPowerServices(const DbusPowerServices&) = delete;
    DbusPowerServices& operator=(const DbusPowerServices&) = delete;

    bool RequestBacklight() override;
    void ReleaseBacklight() override;
    void ResetIdleTimer() override;
    std::optional<PowerStatus> ReadPowerStatus() override;
    std::vector<std::uint32_t> ReadPowerTimeouts() override;

    // What is held now (diagnostics, tests).
    bool screenSaverInhibited() const { return screenSaverCookie_.has_value(); }
    bool sleepLockHeld() const { return sleepLockFd_ >= 0; }

    // The names we give the desktop and logind for our locks.
    static constexpr const char* kApplicationName = "Sectavel";
    static constexpr const char* kInhibitReason = "Monitoring the average speed";

    // Positions in the list of time-outs.
    enum TimeoutIndex : std::size_t {
        IdleActionTimeout,
        SessionIdleDelay,
        SuspendOnExternalPower,
        SuspendOnBattery,
        TimeoutCount
    };

private:
    sd_bus* systemBus();
    sd_bus* sessionBus();
    void inhibitScreenSaver();
    void takeSleepLock();

    std::string systemAddress_;
    std::string sessionAddress_;
    sd_bus* system_ = nullptr;
    sd_bus* session_ = nullptr;
    bool held_ = false;
    std::optional<std::uint32_t> screenSaverCookie_;
    int sleepLockFd_ = -1;
};

}  // namespace sectavel
