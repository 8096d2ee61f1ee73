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

// The advice never asks for more than the limit in force.
TEST(AboveLimit, SpeedAdvisedNeverAboveTheLimit) {
    EXPECT_EQ(speedAdvised(96, 130), 96);
    EXPECT_EQ(speedAdvised(130, 130), 130);
    EXPECT_EQ(speedAdvised(223, 130), 130);
    EXPECT_EQ(speedAdvised(std::nullopt, 130), 130);  // back under the limit whatever the speed
    EXPECT_EQ(speedAdvised(5, 0), 0);
    EXPECT_EQ(speedAdvised(std::nullopt, -5), 0);
}

struct AdviceTextCase {
    const char* advice;
    const char* limit;
    const char* shown;
};

// Drives recorded before the rule: what the window would show now.
TEST(AboveLimit, AdviceTextWithinTheLimitBox) {
    for (const AdviceTextCase& c : {
             AdviceTextCase{"96", "130", "96"},
             AdviceTextCase{"130", "130", "130"},
             AdviceTextCase{"239", "130", "130"},
             AdviceTextCase{">400", "130", "130"},
             AdviceTextCase{">250", "80", "80"},
             AdviceTextCase{"239", " 130", "130"},   // the box read as the light reads it
             AdviceTextCase{"", "130", ""},          // no advice shown
             AdviceTextCase{"239", "abc", "239"},    // no limit that reads: as it was
             AdviceTextCase{"abc", "130", "abc"},
         }) {
        SCOPED_TRACE(std::string(c.advice) + " against \"" + c.limit + "\"");
        EXPECT_EQ(adviceWithinLimit(c.advice, c.limit), c.shown);
    }
}

}  // namespace
}  // namespace sectavel
