#include <gtest/gtest.h>

#include <limits>

#include "common/Rounding.h"

namespace sectavel {
namespace {

TEST(RoundHalfUp, NearestWholeNumberWithExactHalvesTowardPlusInfinity) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        double x;
        std::int64_t expected;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.4, 0},
        {0.5, 1},
        {0.6, 1},
        {1.5, 2},
        {2.5, 3},
        {41.4848, 41},
        {129.5, 130},
        {-0.4, 0},
        {-0.5, 0},
        {-0.6, -1},
        {-1.5, -1},
        {-2.5, -2},
        {-2.6, -3},
        // Just below a half must not round up (adding 0.5 and flooring gets these wrong).
        {0.49999999999999994, 0},
        {-0.50000000000000011, -1},
        // Large values that are already whole stay as they are.
        {4503599627370497.0, 4503599627370497},
        {-4503599627370497.0, -4503599627370497},
        // No number and values beyond the 64-bit range.
        {kNaN, 0},
        {kInf, kMax},
        {-kInf, kMin},
        {1e19, kMax},
        {-1e300, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.expected) << "x = " << c.x;
}

TEST(TimeSpanMs, MillisecondsBetweenTwoDayCountsInEitherOrder) {
    constexpr double kSecond = 1.0 / 86400.0;
    const struct {
        double a;
        double b;
        double ms;
        double tolerance;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {45000.5, 45000.5, 0.0, 0.0},
        {1.0, 0.0, 86'400'000.0, 0.0},
        {0.0, 1.0, 86'400'000.0, 0.0},
        // One second at a present-day date: day counts near 45000 still resolve well below 1 ms.
        {45000.5 + kSecond, 45000.5, 1000.0, 1e-3},
        {45000.5, 45000.5 + kSecond, 1000.0, 1e-3},
        // Across midnight.
        {45001.0 + kSecond, 45001.0 - kSecond, 2000.0, 1e-3},
    };
    for (const auto& c : cases) EXPECT_NEAR(timeSpanMs(c.a, c.b), c.ms, c.tolerance) << c.a << " " << c.b;
}

}  // namespace
}  // namespace sectavel
