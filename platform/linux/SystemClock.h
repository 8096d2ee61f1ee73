#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace sectavel {

// The real clock: the local date-time as a day count since 1899-12-30 00:00 in the local time
// zone (daylight saving time included), a monotonic millisecond tick that counts suspended time
// too and never jumps, and sleeping. Safe to use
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

// The local time zone's rules (TZ, else the system's zone), for a clock that is simulated: the
// moment a local day count names, in whole seconds since 1970-01-01 UTC (a time the clock skips
// is taken as the zone's library takes it), and the zone's offset east of UTC at a moment.
std::int64_t unixSecondsOfLocalDayCount(double localDays);
long utcOffsetAt(std::int64_t unixSeconds);

}  // namespace sectavel
