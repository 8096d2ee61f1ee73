#pragma once

#include <cstdint>

namespace sectavel {

// The local clock and a monotonic one. Date-times are day counts with a fractional day since
// 1899-12-30 00:00 local time: they are for what is shown and written (record times, the report),
// and they jump with a clock change or when the system time is set. The millisecond tick never
// jumps and only ever grows: every elapsed time (averages, staleness, advice, durations) is a
// difference of two ticks.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual std::uint64_t tickMs() const = 0;
    virtual void sleepMs(unsigned ms) = 0;
};

// Seconds between two readings of the tick, the later one second.
inline double secondsBetween(std::uint64_t earlierMs, std::uint64_t laterMs) {
    return laterMs >= earlierMs ? static_cast<double>(laterMs - earlierMs) / 1000.0
                                : -static_cast<double>(earlierMs - laterMs) / 1000.0;
}

}  // namespace sectavel
