#include <gtest/gtest.h>

#include <limits>

#include "input/Hdop.h"

namespace sectavel {
namespace {

struct HdopCase {
    double hdop;
    std::int32_t signal;
};

TEST(SignalFromHdop, BandsIncludingTheirEdgesAndDecimalReadings) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const HdopCase cases[] = {
        // Whole readings as older receivers gave them.
        {1, 50},
        {3, 40},
        {6, 30},
        {8, 20},
        {20, 10},
        {21, 0},
        {0, 0},
        // Decimal readings, each band's lower edge and the value just below it.
        {0.01, 50},
        {0.5, 50},
        {1.1, 50},
        {1.99, 50},
        {2.0, 40},
        {3.99, 40},
        {4.0, 30},
        {6.99, 30},
        {7.0, 20},
        {8.99, 20},
        {9.0, 10},
        {20.99, 10},
        {21.0, 0},
        {99.99, 0},
        // Nonsense from a receiver or a service.
        {-1.0, 0},
        {-0.0, 0},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(signalFromHdop(c.hdop), c.signal) << "HDOP " << c.hdop;
}

}  // namespace
}  // namespace sectavel
