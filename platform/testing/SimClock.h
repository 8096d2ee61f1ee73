#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace sectavel::testing {

// A clock that moves only when told. sleepMs advances it unless frozen. The local date-time can
// be set forward or back on its own (a clock change, an NTP step) while the tick goes on evenly.
class SimClock : public Clock {
public:
    explicit SimClock(double startDays = 46027.0 + 8.0 / 24.0)  // 2026-01-05 08:00
        : start_(startDays) {}
    double now() const override;
    std::uint64_t tickMs() const override { return elapsedMs_; }
    void sleepMs(unsigned ms) override;
    void advanceMs(std::uint64_t ms) { elapsedMs_ += ms; }
    void setSleepAdvances(bool on) { sleepAdvances_ = on; }
    // Moves the local date-time by ms (negative: back); the tick does not move.
    void shiftLocalMs(std::int64_t ms) { localShiftMs_ += ms; }

private:
    double start_;
    std::uint64_t elapsedMs_ = 0;
    std::int64_t localShiftMs_ = 0;
    bool sleepAdvances_ = true;
};

}  // namespace sectavel::testing
