// Sunrise and sunset against almanac times, and the sun's height between them.

#include "geo/Sun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <ostream>
#include <string>

namespace sectavel {
namespace {

std::int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&t));
}

std::int64_t dayOf(std::int64_t seconds) { return seconds / 86400; }

// Published sunrise and sunset times (local clock time in the almanacs, here in UTC).
struct Almanac {
    std::string name;
    double latitude, longitude;
    int year, month, day;                    // the UTC day asked for
    std::int64_t sunrise, sunset;            // UTC
};

void PrintTo(const Almanac& a, std::ostream* os) { *os << a.name; }

class SunriseSunsetTest : public ::testing::TestWithParam<Almanac> {};

constexpr std::int64_t kToleranceSeconds = 90;

TEST_P(SunriseSunsetTest, WithinAMinuteAndAHalfOfTheAlmanac) {
    const Almanac& a = GetParam();
    const SunDay day = sunDay(a.latitude, a.longitude, dayOf(utcSeconds(a.year, a.month, a.day)));
    ASSERT_TRUE(day.sunrise && day.sunset);
    EXPECT_FALSE(day.polarDay || day.polarNight);
    EXPECT_NEAR(static_cast<double>(*day.sunrise), static_cast<double>(a.sunrise), kToleranceSeconds);
    EXPECT_NEAR(static_cast<double>(*day.sunset), static_cast<double>(a.sunset), kToleranceSeconds);
    // The rule of day and night agrees with the times, two minutes either side of each.
    EXPECT_FALSE(sunIsUp(a.latitude, a.longitude, *day.sunrise - 120));
    EXPECT_TRUE(sunIsUp(a.latitude, a.longitude, *day.sunrise + 120));
    EXPECT_TRUE(sunIsUp(a.latitude, a.longitude, *day.sunset - 120));
    EXPECT_FALSE(sunIsUp(a.latitude, a.longitude, *day.sunset + 120));
}

INSTANTIATE_TEST_SUITE_P(
    KnownPlaces, SunriseSunsetTest,
    ::testing::Values(
        // London, summer solstice: 04:43 and 21:21 BST.
        Almanac{"LondonMidsummer", 51.5074, -0.1278, 2024, 6, 21, utcSeconds(2024, 6, 21, 3, 43),
                utcSeconds(2024, 6, 21, 20, 21)},
        // Rome, winter solstice: 07:34 and 16:42 CET.
        Almanac{"RomeMidwinter", 41.9028, 12.4964, 2024, 12, 21, utcSeconds(2024, 12, 21, 6, 34),
                utcSeconds(2024, 12, 21, 15, 42)},
        // New York: 05:25 and 20:31 EDT, the sunset falling on the next UTC day.
        Almanac{"NewYorkSunsetPastUtcMidnight", 40.7128, -74.0060, 2024, 6, 20, utcSeconds(2024, 6, 20, 9, 25),
                utcSeconds(2024, 6, 21, 0, 31)},
        // Sydney, southern summer: 05:41 and 20:05 AEDT, the sunrise on the UTC day before.
        Almanac{"SydneySunriseOnTheUtcDayBefore", -33.8688, 151.2093, 2024, 12, 21,
                utcSeconds(2024, 12, 20, 18, 41), utcSeconds(2024, 12, 21, 9, 5)}),
    [](const ::testing::TestParamInfo<Almanac>& place) { return place.param.name; });

TEST(SunDayTest, PolarDayAndNightHaveNoSunriseOrSunset) {
    const double tromsoLat = 69.6492, tromsoLon = 18.9553;
    const SunDay summer = sunDay(tromsoLat, tromsoLon, dayOf(utcSeconds(2024, 6, 21)));
    EXPECT_TRUE(summer.polarDay);
    EXPECT_FALSE(summer.polarNight);
    EXPECT_FALSE(summer.sunrise || summer.sunset);
    const SunDay winter = sunDay(tromsoLat, tromsoLon, dayOf(utcSeconds(2024, 12, 21)));
    EXPECT_TRUE(winter.polarNight);
    EXPECT_FALSE(winter.polarDay);
    EXPECT_FALSE(winter.sunrise || winter.sunset);
    // The midnight sun is up at midnight; the polar night is down at noon.
    EXPECT_TRUE(sunIsUp(tromsoLat, tromsoLon, utcSeconds(2024, 6, 21, 23, 0)));
    EXPECT_FALSE(sunIsUp(tromsoLat, tromsoLon, utcSeconds(2024, 12, 21, 11, 0)));
}

TEST(SunDayTest, NoonIsHighAndMidnightLow) {
    // Bologna at the equinox: the sun at noon stands about 90 - 44.5 degrees high.
    const double elevation = sunElevationDegrees(44.4949, 11.3426, utcSeconds(2026, 3, 20, 11, 15));
    EXPECT_NEAR(elevation, 45.5, 1.0);
    EXPECT_LT(sunElevationDegrees(44.4949, 11.3426, utcSeconds(2026, 3, 20, 23, 15)), -40.0);
}

TEST(SunDayTest, PlacesThatAreNoPlaceGiveNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SunDay day = sunDay(nan, 11.0, 20000);
    EXPECT_FALSE(day.sunrise || day.sunset || day.polarDay || day.polarNight);
    EXPECT_FALSE(sunDay(95.0, 11.0, 20000).sunrise);
    EXPECT_EQ(sunElevationDegrees(44.0, nan, 0), 0.0);
}

}  // namespace
}  // namespace sectavel
