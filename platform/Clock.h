#pragma once

#include <cstdint>

namespace sectavel {

// The local clock. Date-times are day counts with a fractional day since 1899-12-30 00:00 local
// time; the millisecond tick only ever grows.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual std::uint64_t tickMs() const = 0;
    virtual void sleepMs(unsigned ms) = 0;
};

}  // namespace sectavel
