#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sectavel {

struct PowerStatus {
    int batteryPercent = 255;  // 0..100; 255 when the platform has no percentage
    bool acOnline = false;     // running on external power
};

// Keeping the screen lit and the system awake while a source runs.
class PowerServices {
public:
    virtual ~PowerServices() = default;
    // Holds the backlight (screen saver inhibited, idle sleep blocked); false when refused.
    virtual bool RequestBacklight() = 0;
    virtual void ReleaseBacklight() = 0;
    virtual void ResetIdleTimer() = 0;
    // A fresh reading, or nothing when it could not be had.
    virtual std::optional<PowerStatus> ReadPowerStatus() = 0;
    // The platform's power time-outs in seconds, in a fixed order; an absent value is 0.
    virtual std::vector<std::uint32_t> ReadPowerTimeouts() = 0;
};

}  // namespace sectavel
