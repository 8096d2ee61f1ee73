/*
 * Checks the text form of a journey record: how numbers and times are written, how the
 * semicolon-separated value is built and read back, and how a free key is found for it.
 * startFields writes the first three fields when a stretch begins, recordValue adds the end
 * position, speed, distance and end time to that text, and parseJourneyRecord splits the result
 * again. Tests that depend on the locale hold a LocaleGuard, which restores the earlier locale
 * when the test ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <set>

#include "LocaleGuard.h"
#include "common/SplitString.h"
#include "journal/DateTimeText.h"
#include "journal/JourneyRecord.h"

namespace sectavel {
namespace {

struct PointCase {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

// Each occurrence is replaced in a single pass, so a replacement equal to the searched text does
// not loop. An empty search text or an empty replacement leaves the input as it is.
TEST(PointDecimalTest, ReplacesEveryOccurrence) {
    const PointCase cases[] = {
        {"11,818064", ",", ".", "11.818064"},
        {"1,2,3", ",", ".", "1.2.3"},
        {"44.352975", ",", ".", "44.352975"},
        {"", ",", ".", ""},
        {",,", ",", ".", ".."},
        {"1,5", ",", "._", "1.5"},  // the first character of to
        {"1,5", ",", "à", "1à5"},   // a character, not a byte
        {"1,5", ",", ",", "1,5"},   // from == to ends at once
        {"1,5", "", ".", "1,5"},
        {"1,5", ",", "", "1,5"},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from + " / " + c.to);
        EXPECT_EQ(pointDecimal(c.text, c.from, c.to), c.expected);
    }
}

struct CoordinateCase {
    double value;
    const char* expected;
};

TEST(CoordinateTextTest, FifteenSignificantDigitsNoExponent) {
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 is stored as about
    // 0.30000000000000004 and reads "0.3". Very large and very small values are written out in
    // full, and NaN and infinity become "0".
    const CoordinateCase cases[] = {
        {44.352975, "44.352975"},
        {11.818064, "11.818064"},
        {44.5, "44.5"},
        {11.3, "11.3"},
        {-7.25, "-7.25"},
        {180.0, "180"},
        {-180.0, "-180"},
        {0.1 + 0.2, "0.3"},
        {123.456789012345678, "123.456789012346"},
        {44.99999999999999, "45"},  // rounds up at the 15th digit
        {0.00001, "0.00001"},
        {-0.000123456, "-0.000123456"},
        {1e15, "1000000000000000"},
        {1.5e20, "150000000000000000000"},
        {0.0, "0"},
        {-0.0, "0"},  // an end position of -0 must still read as "0" in the report
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const CoordinateCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(coordinateText(c.value), c.expected);
    }
}

TEST(CoordinateTextTest, KeepsThePointUnderACommaLocale) {
    testing::LocaleGuard all(LC_ALL);
    if (!testing::useItalian(all)) GTEST_SKIP() << "no Italian locale installed";
    // Makes sure the locale really uses a comma; otherwise the two checks below would pass without
    // proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(coordinateText(44.352975), "44.352975");
    EXPECT_EQ(coordinateText(-11.818064), "-11.818064");
}

// A start gantry, then an end gantry 12.4 km later after six minutes with 124 shown.
TEST(JourneyRecordTest, StartFieldsAndRecordValue) {
    // The dates follow LC_TIME, and the "C" locale gives the month/day/year form expected below.
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    const double start = dayCount(2024, 5, 17, 10, 15, 30);
    const double end = dayCount(2024, 5, 17, 10, 21, 30);

    const std::string pending = startFields(start, 44.352975, 11.818064);
    EXPECT_EQ(pending, "05/17/24 10:15:30;44.352975;11.818064");

    // The pending text is taken over unchanged as the first three fields, and 12.4 km is stored as
    // "12".
    const std::string value = recordValue(pending, 44.451, 11.9, "124", 12.4, end);
    EXPECT_EQ(value, "05/17/24 10:15:30;44.352975;11.818064;44.451;11.9;124;12;05/17/24 10:21:30");
    EXPECT_EQ(SplitString(value, ';').size(), kJourneyRecordFields);
    EXPECT_EQ(parseJourneyRecord(value), (JourneyRecord{"05/17/24 10:15:30", "44.352975", "11.818064",
                                                        "44.451", "11.9", "124", "12", "05/17/24 10:21:30"}));
}

TEST(JourneyRecordTest, DistanceIsRoundedHalfUpToWholeKilometres) {
    // The tie matters: 12.5 gives "13", where rounding to the even neighbour would give "12".
    const struct {
        double km;
        const char* field;
    } cases[] = {{12.4, "12"}, {12.5, "13"}, {0.2, "0"}, {1234.49, "1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.km);
        // "a;1;2" stands in the place of the start fields, and only the distance read back from
        // the seventh field is compared.
        EXPECT_EQ(parseJourneyRecord(recordValue("a;1;2", 3, 4, "90", c.km, 0)).distance, c.field);
    }
}

TEST(JourneyRecordTest, CommaLocaleKeepsPointsInCoordinatesOnly) {
    testing::LocaleGuard all(LC_ALL);
    if (!testing::useItalian(all)) GTEST_SKIP() << "no Italian locale installed";
    const double start = dayCount(2024, 5, 17, 10, 15, 30);
    const std::string value = recordValue(startFields(start, 44.352975, 11.818064), 44.451, 11.9, "124", 12.4,
                                          start + 360.0 / 86400.0);
    // Times are counted in days, so 360.0 / 86400.0 is six minutes, from 10:15:30 to 10:21:30. The
    // date changes to the Italian form while the coordinates keep their point.
    EXPECT_EQ(value, "17/05/2024 10:15:30;44.352975;11.818064;44.451;11.9;124;12;17/05/2024 10:21:30");
}

struct ParseCase {
    const char* what;
    const char* value;
    JourneyRecord expected;
};

TEST(JourneyRecordTest, ParsesShortAndLongValues) {
    // Missing fields are left empty, and an empty field in the middle keeps its place, so the
    // later ones do not move up.
    const ParseCase cases[] = {
        {"empty", "", {}},
        {"start only", "d1;44.5;11.3", {"d1", "44.5", "11.3", "", "", "", "", ""}},
        {"empty middle field kept", "d1;;11.3;1;2;3;4;d2", {"d1", "", "11.3", "1", "2", "3", "4", "d2"}},
        {"fields past the eighth ignored", "1;2;3;4;5;6;7;8;9;10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseJourneyRecord(c.value), c.expected);
    }
}

TEST(UniqueRecordKeyTest, FirstFreeKey) {
    // The numbering starts at #2, as the plain time counts as the first. The lowest free number
    // wins: with the plain key and #3 taken, the result is #2.
    const struct {
        const char* what;
        std::set<std::string> existing;
        const char* expected;
    } cases[] = {
        {"free", {}, "17/05/2024 10:21:30"},
        {"other keys only", {"17/05/2024 10:21:29"}, "17/05/2024 10:21:30"},
        {"second record in the second", {"17/05/2024 10:21:30"}, "17/05/2024 10:21:30 #2"},
        {"third", {"17/05/2024 10:21:30", "17/05/2024 10:21:30 #2"}, "17/05/2024 10:21:30 #3"},
        {"a gap is reused", {"17/05/2024 10:21:30", "17/05/2024 10:21:30 #3"}, "17/05/2024 10:21:30 #2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto exists = [&c](const std::string& key) { return c.existing.count(key) > 0; };
        EXPECT_EQ(uniqueRecordKey("17/05/2024 10:21:30", exists), c.expected);
    }
}

}  // namespace
}  // namespace sectavel
