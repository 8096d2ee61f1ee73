#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace sectavel::testing {

// A clock that moves only when told. sleepMs advances it unless frozen.
class SimClock : public Clock {
public:
    explicit SimClock(double startDays = 46027.0 + 8.0 / 24.0)  // 2026-01-05 08:00
        : start_(startDays) {}
    double now() const override;
    std::uint64_t tickMs() const override { return elapsedMs_; }
    void sleepMs(unsigned ms) override;
    void advanceMs(std::uint64_t ms) { elapsedMs_ += ms; }
    void setSleepAdvances(bool on) { sleepAdvances_ = on; }

private:
    double start_;
    std::uint64_t elapsedMs_ = 0;
    bool sleepAdvances_ = true;
};

}  // namespace sectavel::testing
