#include "monitor/Advice.h"

#include <gtest/gtest.h>

namespace sectavel {
namespace {

struct SuggestionCase {
    bool mph;
    std::int32_t limit;
    double totalKm;
    std::int64_t average;
    double distance;  // in the display unit
    const char* expected;
};

TEST(AdviceTest, SuggestedSpeed) {
    const SuggestionCase cases[] = {
        {false, 130, 10, 140, 2.1, "96"},     // above the limit: slow down over the next 2 km
        {false, 130, 10, 120, 2.1, "223"},    // time in hand
        {false, 130, 10, 100, 2.1, ">400"},   // under the limit whatever the speed
        {false, 130, 10, 130, 2.1, "130"},    // on the limit: hold it
        {false, 130, 1, 130, 2.0, "130"},     // on the limit after 1 km: held, where the formula gives 131
        {false, 130, 10, 140, 1.46, "87"},    // a nearer gantry shortens the look-ahead
        {true, 80, 10, 90, 2.1 * 0.62, "51"}, // miles: 6.2 done, 1.24 ahead
        {false, 0, 10, 140, 2.0, "0"},        // a limit of 0 can never be met
        {false, 130, 0, 140, 2.0, ""},
        {false, 130, 10, 0, 2.0, ""},
    };
    for (const SuggestionCase& c : cases)
        EXPECT_EQ(suggestedSpeed(c.average, 300, c.distance, c.totalKm, c.limit, c.mph), c.expected)
            << c.average << " over " << c.totalKm << " km, limit " << c.limit;
    EXPECT_EQ(suggestedSpeed(140, 0, 2.0, 10, 130, false), "");  // no time measured yet
}

TEST(AdviceTest, HighestSpeedShownPerUnit) {
    // Just under the limit after 100 km: 11.6 s in hand over 2 km asks for 620 km/h.
    EXPECT_EQ(suggestedSpeed(128, 5, 2.0, 100, 130, false), ">400");
    EXPECT_EQ(suggestedSpeed(79, 5, 1.24, 100 / 0.62, 80, true), ">250");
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
