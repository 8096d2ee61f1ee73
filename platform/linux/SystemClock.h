#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace sectavel {

// The real clock: the local date-time as a day count since 1899-12-30 00:00 in the local time
// zone (daylight saving time included), a steady millisecond tick, and sleeping. Safe to use
// from several threads.
class SystemClock : public Clock {
public:
    double now() const override;
    std::uint64_t tickMs() const override;
    void sleepMs(unsigned ms) override;
};

// The local day count of a moment given as seconds since 1970-01-01 UTC and the local zone's
// offset east of UTC in seconds at that moment.
double localDayCount(double unixSeconds, long utcOffsetSeconds);

}  // namespace sectavel
