#include "power/KeepAlive.h"

#include <algorithm>
#include <utility>

namespace sectavel {

std::uint32_t ReadPowerTimeouts(PowerServices& power) {
    std::uint32_t shortest = kPowerTimeoutCeilingSeconds;
    for (const std::uint32_t seconds : power.ReadPowerTimeouts()) {
        if (seconds > 0) shortest = std::min(shortest, seconds);
    }
    return shortest * kKeepAliveMsPerTimeoutSecond;
}

KeepAlive::KeepAlive(PowerServices& power, Timer& timer2, std::function<bool()> gpsRunning)
    : power_(power), timer2_(timer2), gpsRunning_(std::move(gpsRunning)) {}

void KeepAlive::KeepAwake() {
    // With no source running the device is left to its own power rules, idle timer included.
    if (!sourceRunning()) return;
    // A refused request leaves nothing held; the next call asks again.
    if (!backlightHeld_) backlightHeld_ = power_.RequestBacklight();
    if (!timer2_.enabled()) timer2_.setEnabled(true);
    power_.ResetIdleTimer();
}

void KeepAlive::ReleaseKeepAwake() {
    if (backlightHeld_) {
        power_.ReleaseBacklight();
        backlightHeld_ = false;
    }
    if (timer2_.enabled()) timer2_.setEnabled(false);
}

void KeepAlive::Timer2Timer() {
    if (const auto status = power_.ReadPowerStatus()) {
        // 255 (no percentage known) counts as enough.
        const bool lowOnBattery = status->batteryPercent < kLowBatteryPercent && !status->acOnline;
        if (lowOnBattery) {
            ReleaseKeepAwake();  // also stops this timer until the window or START re-arms it
        } else {
            KeepAwake();
        }
    }
    // Always, also after a failed reading or a release.
    power_.ResetIdleTimer();
}

}  // namespace sectavel
