#include "common/Rounding.h"

#include <cmath>
#include <limits>

namespace sectavel {

std::int64_t roundHalfUp(double x) {
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    const double r = (x - f >= 0.5) ? f + 1.0 : f;
    constexpr double kMax = 9.2e18;
    if (r >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (r <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

double timeSpanMs(double a, double b) { return std::fabs(a - b) * kMsPerDay; }

}  // namespace sectavel
