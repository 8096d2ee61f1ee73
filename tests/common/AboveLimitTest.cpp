#include <gtest/gtest.h>

#include "common/AboveLimit.h"

namespace sectavel {
namespace {

struct StandingCase {
    const char* average;
    const char* limit;
    LimitStanding standing;
};

// The rule of the monitor's light, which the table, the page and the track tell afterwards.
TEST(AboveLimit, AverageAgainstTheLimitBox) {
    for (const StandingCase& c : {
             StandingCase{"131", "130", LimitStanding::Above},
             StandingCase{"130", "130", LimitStanding::NotAbove},  // equal is not above
             StandingCase{"129", "130", LimitStanding::NotAbove},
             StandingCase{"131", " 130", LimitStanding::Above},    // read as the monitor reads the box
             StandingCase{"131", "+130", LimitStanding::Above},
             StandingCase{"1", "-0", LimitStanding::Above},        // a limit of 0
             StandingCase{"0", "130", LimitStanding::NoAverage},   // the "0" of a fresh start
             StandingCase{"0", "-5", LimitStanding::NoAverage},
             StandingCase{"", "130", LimitStanding::NoAverage},
             StandingCase{"", "abc", LimitStanding::NoAverage},   // no average comes first
             StandingCase{"131", "", LimitStanding::NoLimit},
             StandingCase{"131", "abc", LimitStanding::NoLimit},
             StandingCase{"131", "12.5", LimitStanding::NoLimit},
             StandingCase{"131", "99999999999", LimitStanding::NoLimit},
         }) {
        SCOPED_TRACE(std::string(c.average) + " against \"" + c.limit + "\"");
        EXPECT_EQ(averageAgainstLimit(c.average, c.limit), c.standing);
    }
    EXPECT_EQ(speedLimitValue(" 130"), 130);
    EXPECT_EQ(speedLimitValue("abc"), std::nullopt);
}

}  // namespace
}  // namespace sectavel
