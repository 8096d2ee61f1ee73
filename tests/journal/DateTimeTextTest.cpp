/*
 * Checks the conversion between day counts and calendar fields, and the two texts made from day
 * counts: date with time, and elapsed time. A day count is a double whose whole part counts days
 * from 1899-12-30 and whose fraction is the time of day. The calendar tests check civilDateTime
 * against fixed dates and then against dayCount, which the date text tests use to build their
 * input. Date texts follow LC_TIME, so those tests choose a locale before they convert anything.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "LocaleGuard.h"
#include "journal/DateTimeText.h"

namespace sectavel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Not exact in binary, so a sum such as day + 36930 * kSecond can land a hair off the second; the
// expected texts rely on rounding to the millisecond.
constexpr double kSecond = 1.0 / 86400.0;

struct CivilCase {
    const char* what;
    double days;
    // Weekdays count from 0 for Sunday and dayOfYear from 0 for 1 January, while month and day
    // count from 1.
    CivilDateTime expected;  // year, month, day, hour, minute, second, ms, weekday, dayOfYear
};

TEST(CivilDateTimeTest, DayCountsToCalendar) {
    // Rounding must carry into the date: 1.0 - 1e-10 is about 9 microseconds before midnight and
    // reads as 31 December. A negative count is split downwards, so -0.25 is day -1 plus 0.75, or
    // 18:00 on 29 December.
    const CivilCase cases[] = {
        {"day zero", 0.0, {1899, 12, 30, 0, 0, 0, 0, 6, 363}},
        {"first of 1900", 2.0, {1900, 1, 1, 0, 0, 0, 0, 1, 0}},
        {"noon of 2000-01-01", 36526.5, {2000, 1, 1, 12, 0, 0, 0, 6, 0}},
        {"leap day evening", 45351.75, {2024, 2, 29, 18, 0, 0, 0, 4, 59}},
        {"milliseconds kept", 45429.0 + 36930.25 * kSecond, {2024, 5, 17, 10, 15, 30, 250, 5, 137}},
        {"a hair below noon is noon", 0.5 - 1e-12, {1899, 12, 30, 12, 0, 0, 0, 6, 363}},
        {"a hair below midnight is the next day", 1.0 - 1e-10, {1899, 12, 31, 0, 0, 0, 0, 0, 364}},
        {"day before day zero", -1.0, {1899, 12, 29, 0, 0, 0, 0, 5, 362}},
        {"negative counts run forward in the day", -0.25, {1899, 12, 29, 18, 0, 0, 0, 5, 362}},
        {"NaN reads as day zero", kNaN, {1899, 12, 30, 0, 0, 0, 0, 6, 363}},
        {"huge counts clamp to the last instant", 1e300, {9999, 12, 31, 23, 59, 59, 999, 5, 364}},
        {"infinity clamps", kInf, {9999, 12, 31, 23, 59, 59, 999, 5, 364}},
        {"end of range clamps", kEndDateTime, {9999, 12, 31, 23, 59, 59, 999, 5, 364}},
        {"huge negative counts clamp to year 1", -1e300, {1, 1, 1, 0, 0, 0, 0, 1, 0}},
        {"minus infinity clamps", -kInf, {1, 1, 1, 0, 0, 0, 0, 1, 0}},
    };
    for (const CivilCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(civilDateTime(c.days), c.expected);
    }
}

// Every calendar day from 1600 to 2400 and a sample across the whole range: the day count of a
// date converts back to it, and consecutive counts are consecutive dates.
TEST(CivilDateTimeTest, RoundTripsAndAdvancesOneDayAtATime) {
    // A failed ASSERT returns from this lambda only, so the loops below go on with the next day.
    const auto check = [](int whole) {
        // 0.75 is exact in binary, so the round trip can be compared with == and no tolerance.
        const CivilDateTime a = civilDateTime(whole + 0.75);
        ASSERT_EQ(dayCount(a.year, a.month, a.day, a.hour, a.minute, a.second), whole + 0.75) << whole;
        const CivilDateTime b = civilDateTime(whole + 1.0);
        ASSERT_EQ(b.weekday, (a.weekday + 1) % 7) << whole;
        // Three ways to advance: within a month, into a new month, into a new year. From
        // 2024-02-29 the next day is 1, so the month must go from 2 to 3.
        if (b.day != 1) {
            ASSERT_EQ(b.day, a.day + 1) << whole;
            ASSERT_EQ(b.dayOfYear, a.dayOfYear + 1) << whole;
        } else if (b.month != 1) {
            ASSERT_EQ(b.month, a.month + 1) << whole;
        } else {
            ASSERT_EQ(b.year, a.year + 1) << whole;
            ASSERT_EQ(b.dayOfYear, 0) << whole;
            // The last day of a year is 364, or 365 in a leap year.
            ASSERT_TRUE(a.dayOfYear == 364 || a.dayOfYear == 365) << whole;
        }
    };
    const int from1600 = static_cast<int>(dayCount(1600, 1, 1));
    const int to2400 = static_cast<int>(dayCount(2400, 12, 31));
    // Stops one day short because check also reads the day after.
    for (int d = from1600; d < to2400; ++d) check(d);
    // The bound keeps whole + 1 below kEndDateTime, where counts clamp and no longer advance. A
    // step of 997 is no multiple of 7, so the samples fall on different weekdays.
    for (int d = static_cast<int>(kFirstDateTime); d < static_cast<int>(kEndDateTime) - 1; d += 997) check(d);
}

struct TextCase {
    const char* what;
    double days;
    const char* expected;
};

TEST(DateTimeTextTest, FollowsTheCLocale) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    const double day = dayCount(2024, 5, 17);
    // 36930 seconds are 10 h 15 min 30 s. The time is left out when hour, minute and second are
    // all zero, so 0.4 s past midnight still gives the date alone.
    const TextCase cases[] = {
        {"date and time", day + 36930 * kSecond, "05/17/24 10:15:30"},
        {"seconds are cut, not rounded", day + 36930.7 * kSecond, "05/17/24 10:15:30"},
        {"exactly midnight shows the date alone", day, "05/17/24"},
        {"midnight and a fraction of a second is still 00:00:00", day + 0.4 * kSecond, "05/17/24"},
        {"one second past midnight shows the time", day + kSecond, "05/17/24 00:00:01"},
        {"last second of the day", day + 86399 * kSecond, "05/17/24 23:59:59"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dateTimeText(c.days), c.expected);
    }
}

TEST(DateTimeTextTest, FollowsAnItalianLocale) {
    testing::LocaleGuard time(LC_TIME);
    // The locale depends on the machine, so its absence skips the test instead of failing it.
    if (!testing::useItalian(time)) GTEST_SKIP() << "no Italian locale installed";
    const double day = dayCount(2024, 5, 17);
    EXPECT_EQ(dateTimeText(day + 36930 * kSecond), "17/05/2024 10:15:30");
    EXPECT_EQ(dateTimeText(day), "17/05/2024");
}

TEST(ElapsedTextTest, HoursOfTheDayMinutesSeconds) {
    constexpr double kHour = 1.0 / 24.0;
    // Only the size of the fraction of a day counts: 25 hours leave 1, and minus one hour shows
    // 01:00:00, not the 23:00:00 a calendar reading would give. Seconds are cut after rounding to
    // the millisecond, so 86399.6 s stays 23:59:59 while 1.0 - 1e-10 becomes a full day and wraps
    // to zero.
    const TextCase cases[] = {
        {"nothing", 0.0, "00:00:00"},
        {"six minutes", 0.1 * kHour, "00:06:00"},
        {"hours, minutes, seconds", 3723 * kSecond, "01:02:03"},
        {"almost a day", 86399.6 * kSecond, "23:59:59"},
        {"a day rounded to the millisecond wraps", 1.0 - 1e-10, "00:00:00"},
        {"25 hours show the hours of the day", 25 * kHour, "01:00:00"},
        {"clock set back an hour shows the size", -kHour, "01:00:00"},
        {"a day count as big as a date", 45429.0 + 3723 * kSecond, "01:02:03"},
        {"no fraction left in a huge double", 1e300, "00:00:00"},
        {"NaN", kNaN, "00:00:00"},
        {"infinity", kInf, "00:00:00"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(elapsedText(c.days), c.expected);
    }
}

}  // namespace
}  // namespace sectavel
