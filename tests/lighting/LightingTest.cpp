// Which colours the driver gets: the choice, the desktop's preference and the sun where the car is.

#include "lighting/Lighting.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <ostream>
#include <string>

namespace sectavel {
namespace {

std::int64_t utc(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&t));
}

constexpr Place kBologna{44.4949, 11.3426};
constexpr Place kPalermo{38.1157, 13.3615};
constexpr Place kTromso{69.6492, 18.9553};
constexpr Place kUshuaia{-54.8019, -68.3030};
constexpr Place kSydney{-33.8688, 151.2093};

struct SunCase {
    std::string name;
    Place place;
    std::int64_t at;
    DesktopPreference desktop;
    Scheme expected;
};
void PrintTo(const SunCase& c, std::ostream* os) { *os << c.name; }

class BySunTest : public ::testing::TestWithParam<SunCase> {};

TEST_P(BySunTest, DayOrNightWhereTheCarIs) {
    const SunCase& c = GetParam();
    EXPECT_EQ(chooseScheme(LightingChoice::Sun, c.desktop, c.place, c.at), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, BySunTest,
    ::testing::Values(
        // Bologna, 1 May: sunrise about 04:04 UTC, sunset about 18:20 UTC. The desktop's dark
        // preference does not matter once the car has a place.
        SunCase{"BolognaMorning", kBologna, utc(2026, 5, 1, 6, 0), DesktopPreference::Dark, Scheme::Day},
        SunCase{"BolognaBeforeSunrise", kBologna, utc(2026, 5, 1, 3, 50), DesktopPreference::Light, Scheme::Night},
        SunCase{"BolognaAfterSunrise", kBologna, utc(2026, 5, 1, 4, 20), DesktopPreference::Dark, Scheme::Day},
        SunCase{"BolognaEvening", kBologna, utc(2026, 5, 1, 18, 40), DesktopPreference::Light, Scheme::Night},
        // Palermo in December at 16:30 UTC (17:30 local): dark already.
        SunCase{"PalermoWinterEvening", kPalermo, utc(2025, 12, 15, 16, 30), DesktopPreference::None, Scheme::Night},
        // Sydney at 02:00 UTC is noon there.
        SunCase{"SydneyNoon", kSydney, utc(2026, 1, 10, 2, 0), DesktopPreference::None, Scheme::Day},
        SunCase{"SydneyMidnight", kSydney, utc(2026, 1, 10, 14, 0), DesktopPreference::None, Scheme::Night},
        // Midnight sun and polar night in Tromsø; the southern summer night in Ushuaia is short.
        SunCase{"TromsoMidnightSun", kTromso, utc(2026, 6, 21, 23, 30), DesktopPreference::Dark, Scheme::Day},
        SunCase{"TromsoPolarNightNoon", kTromso, utc(2025, 12, 21, 11, 0), DesktopPreference::Light, Scheme::Night},
        SunCase{"UshuaiaSummerNoon", kUshuaia, utc(2025, 12, 21, 16, 0), DesktopPreference::None, Scheme::Day},
        SunCase{"UshuaiaWinterMorning", kUshuaia, utc(2026, 6, 21, 11, 0), DesktopPreference::None, Scheme::Night}),
    [](const ::testing::TestParamInfo<SunCase>& c) { return c.param.name; });

TEST(ChooseSchemeTest, TheChoiceAndTheDesktop) {
    struct Case {
        LightingChoice choice;
        DesktopPreference desktop;
        Scheme expected;
    } cases[] = {
        {LightingChoice::Desktop, DesktopPreference::Dark, Scheme::Night},
        {LightingChoice::Desktop, DesktopPreference::Light, Scheme::Day},
        {LightingChoice::Desktop, DesktopPreference::None, Scheme::Day},
        {LightingChoice::Day, DesktopPreference::Dark, Scheme::Day},
        {LightingChoice::Night, DesktopPreference::Light, Scheme::Night},
        // By the sun without a fix yet: as the desktop prefers.
        {LightingChoice::Sun, DesktopPreference::Dark, Scheme::Night},
        {LightingChoice::Sun, DesktopPreference::None, Scheme::Day},
    };
    const std::int64_t noonInBologna = utc(2026, 5, 1, 11, 0);
    for (const Case& c : cases)
        EXPECT_EQ(chooseScheme(c.choice, c.desktop, std::nullopt, noonInBologna), c.expected)
            << settingText(c.choice) << " " << static_cast<int>(c.desktop);
    // Day and night ignore the place; a place that is no place counts as none.
    EXPECT_EQ(chooseScheme(LightingChoice::Night, DesktopPreference::None, kBologna, noonInBologna), Scheme::Night);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(chooseScheme(LightingChoice::Sun, DesktopPreference::Dark, Place{nan, 11.0}, noonInBologna),
              Scheme::Night);
}

TEST(LightingSettingTest, KeptAsAWordAndReadBackOrTheDefault) {
    for (LightingChoice choice :
         {LightingChoice::Desktop, LightingChoice::Day, LightingChoice::Night, LightingChoice::Sun})
        EXPECT_EQ(lightingFromSetting(settingText(choice)), choice);
    EXPECT_EQ(settingText(LightingChoice::Sun), "sun");
    for (const char* text : {"", "Night", "1", "night ", "dusk"})
        EXPECT_EQ(lightingFromSetting(text), kLightingDefault) << '"' << text << '"';
    EXPECT_EQ(kLightingDefault, LightingChoice::Desktop);
}

TEST(LightingSettingTest, TheDesktopsColourScheme) {
    EXPECT_EQ(desktopPreferenceFromColorScheme(0), DesktopPreference::None);
    EXPECT_EQ(desktopPreferenceFromColorScheme(1), DesktopPreference::Dark);
    EXPECT_EQ(desktopPreferenceFromColorScheme(2), DesktopPreference::Light);
    EXPECT_EQ(desktopPreferenceFromColorScheme(3), DesktopPreference::None);
    EXPECT_EQ(desktopPreferenceFromColorScheme(-1), DesktopPreference::None);
}

}  // namespace
}  // namespace sectavel
