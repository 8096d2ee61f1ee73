#include "platform/testing/SimClock.h"

namespace sectavel::testing {

double SimClock::now() const {
    return start_ + (static_cast<double>(elapsedMs_) + static_cast<double>(localShiftMs_)) / 86'400'000.0;
}

void SimClock::sleepMs(unsigned ms) {
    if (sleepAdvances_) elapsedMs_ += ms;
}

}  // namespace sectavel::testing
