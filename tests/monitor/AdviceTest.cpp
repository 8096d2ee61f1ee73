#include "monitor/Advice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace sectavel {
namespace {

struct SuggestionCase {
    const char* name;
    bool mph;
    std::int32_t limit;
    double totalKm;
    std::int64_t average;
    double distance;  // in the display unit
    const char* expected;
};

void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }

class AdviceRule : public ::testing::TestWithParam<SuggestionCase> {};

// The speed advised brings the average back to the limit over the next 2 km (or up to a nearer
// gantry), and is never above the limit in force.
TEST_P(AdviceRule, SpeedAdvised) {
    const SuggestionCase& c = GetParam();
    EXPECT_EQ(suggestedSpeed(c.average, 300, c.distance, c.totalKm, c.limit, c.mph), c.expected)
        << c.average << " over " << c.totalKm << " km, limit " << c.limit;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdviceRule,
    ::testing::Values(
        SuggestionCase{"AboveTheLimitSlowDown", false, 130, 10, 140, 2.1, "96"},
        SuggestionCase{"NearerGantryShortensTheLookAhead", false, 130, 10, 140, 1.46, "87"},
        SuggestionCase{"FarAboveAfterOneKm", false, 130, 1, 200, 2.1, "111"},
        SuggestionCase{"MilesAboveTheLimit", true, 80, 10, 90, 2.1 * 0.62, "51"},
        SuggestionCase{"OnTheLimitHoldIt", false, 130, 10, 130, 2.1, "130"},
        // the formula gives 131 after 1 km on the limit; the limit is held
        SuggestionCase{"OnTheLimitAfterOneKm", false, 130, 1, 130, 2.0, "130"},
        // time in hand: the formula's 223 would break the limit
        SuggestionCase{"TimeInHandAdvisesTheLimit", false, 130, 10, 120, 2.1, "130"},
        SuggestionCase{"JustUnderAdvisesTheLimit", false, 130, 10, 129, 2.1, "130"},
        // back under the limit at the look-ahead point whatever the speed: once ">400"
        SuggestionCase{"FarUnderAdvisesTheLimit", false, 130, 10, 100, 2.1, "130"},
        SuggestionCase{"FarUnderNearTheGantryAdvisesTheLimit", false, 130, 10, 100, 0.2, "130"},
        SuggestionCase{"JustUnderAfterALongStretch", false, 130, 100, 128, 2.0, "130"},  // once ">400"
        SuggestionCase{"MilesUnderAdvisesTheLimit", true, 80, 100 / 0.62, 79, 1.24, "80"},  // once ">250"
        SuggestionCase{"MilesTimeInHand", true, 80, 10, 70, 2.1 * 0.62, "80"},
        SuggestionCase{"LimitZeroCanNeverBeMet", false, 0, 10, 140, 2.0, "0"},
        SuggestionCase{"NoDistanceYetNoAdvice", false, 130, 0, 140, 2.0, ""},
        SuggestionCase{"NoAverageYetNoAdvice", false, 130, 10, 0, 2.0, ""}),
    [](const ::testing::TestParamInfo<SuggestionCase>& row) { return std::string(row.param.name); });

TEST(AdviceTest, NoTimeMeasuredYetNoAdvice) {
    EXPECT_EQ(suggestedSpeed(140, 0, 2.0, 10, 130, false), "");
}

TEST(AdviceTest, DistanceText) {
    EXPECT_EQ(nextGantryDistanceText(2.1, false), "> 2");
    EXPECT_EQ(nextGantryDistanceText(2.1, true), ">1.24");
    EXPECT_EQ(nextGantryDistanceText(1.46, false), "1.5");
    EXPECT_EQ(nextGantryDistanceText(2.0, true), "1.2");
    EXPECT_EQ(nextGantryDistanceText(0.0, false), "0.0");
}

}  // namespace
}  // namespace sectavel
