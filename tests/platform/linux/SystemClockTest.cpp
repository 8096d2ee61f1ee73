// The real clock: local day counts, the steady tick, sleeping.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/linux/SystemClock.h"

namespace sectavel {
namespace {

struct DayCase {
    const char* name;
    double unixSeconds;
    long offset;
    double days;
};

class LocalDayCount : public ::testing::TestWithParam<DayCase> {};

TEST_P(LocalDayCount, CountsFrom1899December30) {
    EXPECT_NEAR(localDayCount(GetParam().unixSeconds, GetParam().offset), GetParam().days, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalDayCount,
    ::testing::Values(DayCase{"UnixEpoch", 0.0, 0, 25569.0}, DayCase{"Noon", 43200.0, 0, 25569.5},
                      DayCase{"OneHourEast", 0.0, 3600, 25569.0 + 1.0 / 24.0},
                      DayCase{"WestOfUtcTheDayBefore", 0.0, -5 * 3600, 25569.0 - 5.0 / 24.0},
                      DayCase{"AMorningIn2026", 1767600000.0, 0, 46027.0 + 8.0 / 24.0},
                      DayCase{"TwoHoursEastWithAQuarterSecond", 1767600000.0 + 0.25, 7200, 46027.0 + 10.0 / 24.0 + 0.25 / 86400.0}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(SystemClock, NowFollowsTheLocalTimeZone) {
    SystemClock clock;
    double utc = 0.0, east = 0.0;
    std::time_t t = 0;
    {
        TimeZone zone("UTC0");
        t = std::time(nullptr);
        utc = clock.now();
    }
    {
        TimeZone zone("XXX-3");  // three hours east of UTC, no summer time
        east = clock.now();
    }
    EXPECT_NEAR(utc, 25569.0 + static_cast<double>(t) / 86400.0, 5.0 / 86400.0);
    EXPECT_NEAR(east - utc, 3.0 / 24.0, 5.0 / 86400.0);
}

// What the simulated clock of a replay uses: a local date-time as a moment, and the zone's offset
// across the night summer time begins in Rome (02:00 local becomes 03:00).
TEST(ZoneRules, LocalDayCountToAMomentAndTheOffsetAcrossASummerTimeChange) {
    TimeZone zone("Europe/Rome");
    const double oneFiftyNine = 46110.0 + (1.0 * 3600 + 59 * 60) / 86400.0;  // 2026-03-29 01:59:00
    const std::int64_t moment = unixSecondsOfLocalDayCount(oneFiftyNine);
    EXPECT_EQ(moment, 1774745940);  // 00:59:00 UTC
    EXPECT_EQ(utcOffsetAt(moment), 3600);
    EXPECT_EQ(utcOffsetAt(moment + 59), 3600);
    EXPECT_EQ(utcOffsetAt(moment + 60), 7200);
    EXPECT_NEAR(localDayCount(static_cast<double>(moment + 60), utcOffsetAt(moment + 60)),
                46110.0 + 3.0 / 24.0, 1e-9);
}

TEST(SystemClock, TheTickGrowsAndSleepingTakesAtLeastTheTimeAsked) {
    SystemClock clock;
    const auto before = clock.tickMs();
    clock.sleepMs(30);
    const auto after = clock.tickMs();
    EXPECT_GE(after - before, 30u);
}

}  // namespace
}  // namespace sectavel
