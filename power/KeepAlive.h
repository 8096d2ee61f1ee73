#pragma once

#include <cstdint>
#include <functional>

#include "elements/WindowElements.h"
#include "platform/PowerServices.h"

namespace sectavel {

// Time-outs longer than this are not taken into account for the keep-alive pace.
inline constexpr std::uint32_t kPowerTimeoutCeilingSeconds = 1000;
// The tick comes at 99 % of the shortest time-out.
inline constexpr std::uint32_t kKeepAliveMsPerTimeoutSecond = 990;
// Below this battery percentage, without external power, the device is let go.
inline constexpr int kLowBatteryPercent = 25;

// The interval of the keep-alive tick in milliseconds: 990 ms for every second of the shortest
// positive power time-out, the time-outs counted up to 1000 s. Absent or zero time-outs are
// skipped, so with none set the tick comes every 990 000 ms.
std::uint32_t ReadPowerTimeouts(PowerServices& power);

// Holds the backlight and resets the idle timer while a position source runs and the main
// window is active; lets go on a low battery without external power.
//
// States: idle (nothing held, Timer2 off), awake (backlight held, Timer2 on) and awake with the
// backlight refused (nothing held, Timer2 on; every KeepAwake asks again). Window thread only.
class KeepAlive {
public:
    // `timer2` is the main window's keep-alive timer (its enabled state is the tick's); the
    // source flag is read through `gpsRunning` every time it matters.
    KeepAlive(PowerServices& power, Timer& timer2, std::function<bool()> gpsRunning);
    ~KeepAlive() = default;
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

    // Window activated, source started, or a tick with enough battery: arm, while a source runs.
    void KeepAwake();
    // Window deactivated or destroyed, source stopped, or a low-battery tick: let go.
    void ReleaseKeepAwake();
    // The handler of Timer2.
    void Timer2Timer();

    // Whether the backlight requirement is held now.
    bool backlightHeld() const { return backlightHeld_; }

private:
    bool sourceRunning() const { return gpsRunning_ && gpsRunning_(); }

    PowerServices& power_;
    Timer& timer2_;
    std::function<bool()> gpsRunning_;
    bool backlightHeld_ = false;
};

}  // namespace sectavel
