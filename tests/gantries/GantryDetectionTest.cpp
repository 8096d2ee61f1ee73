#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "gantries/GantryDetection.h"
#include "geo/Geodesic.h"

namespace sectavel {
namespace {

// The vehicle drives east on a carriageway near Bologna.
constexpr double kVehicleLat = 44.35;
constexpr double kVehicleLon = 11.80;
constexpr double kEast = 90.0;

// Kilometres per degree of latitude and of longitude on WGS84 at the vehicle's latitude, good
// to well under a metre over the few kilometres these tests place rows at.
double kmPerDegreeLatitude() {
    const double a = 6378.137, e2 = 0.00669437999014;
    const double s = std::sin(kVehicleLat * std::numbers::pi / 180.0);
    return std::numbers::pi / 180.0 * a * (1.0 - e2) / std::pow(1.0 - e2 * s * s, 1.5);
}

double kmPerDegreeLongitude() {
    const double a = 6378.137, e2 = 0.00669437999014;
    const double phi = kVehicleLat * std::numbers::pi / 180.0;
    return std::numbers::pi / 180.0 * a * std::cos(phi) / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
}

// "longitude;latitude" of the place northKm north and eastKm east of the vehicle, in the
// notation of the gantry rows.
std::string at(double northKm, double eastKm) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f;%.6f", kVehicleLon + eastKm / kmPerDegreeLongitude(),
                  kVehicleLat + northKm / kmPerDegreeLatitude());
    return text;
}

GantryList listOf(const std::vector<std::string>& rows) {
    GantryList list;
    for (const std::string& row : rows) list.append(row);
    return list;
}

GpsFix vehicle(double course, double longitude = kVehicleLon, double latitude = kVehicleLat) {
    GpsFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.course = course;
    fix.speed = 110.0;
    fix.signal = 50;
    return fix;
}

struct ByName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// ---------------------------------------------------------------------------------------------
// findPassedGantry

const std::string kStartAhead = at(0, 0.15) + ";90;1";  // a start gantry 150 m ahead

struct PassCase {
    std::string name;
    std::vector<std::string> rows;
    double course;
    int lastBefore;
    int expected;
    int lastAfter;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class FindPassedGantry : public testing::TestWithParam<PassCase> {};

TEST_P(FindPassedGantry, ReportsTheFirstRowBeingPassed) {
    const PassCase& c = GetParam();
    const GantryList list = listOf(c.rows);
    int last = c.lastBefore;
    bool passing = c.lastBefore >= 0;  // the row matched on the pass before
    EXPECT_EQ(findPassedGantry(list, vehicle(c.course), last, passing), c.expected);
    EXPECT_EQ(last, c.lastAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Passage, FindPassedGantry,
    testing::Values(PassCase{"StartGantry150mAhead", {kStartAhead}, kEast, -1, kStartGantry, 0},
                    PassCase{"StartGantry150mBehind", {at(0, -0.15) + ";90;1"}, kEast, -1, kStartGantry, 0},
                    // On the next pass, still within 200 m, the gantry just reported is left out.
                    PassCase{"SameGantryNextPass", {kStartAhead}, kEast, 0, kNoPassage, 0},
                    PassCase{"EndGantry", {at(0, 0.15) + ";90;0"}, kEast, -1, kEndGantry, 0},
                    PassCase{"AnyKindButZeroIsAStart", {at(0, 0.15) + ";90;5"}, kEast, -1, kStartGantry, 0},
                    PassCase{"NegativeKindIsAStart", {at(0, 0.15) + ";90;-1"}, kEast, -1, kStartGantry, 0},
                    // Heading window: 75 degrees either side of the course, bounds excluded.
                    PassCase{"Course70DegreesOff", {at(0, 0.15) + ";160;1"}, kEast, -1, kStartGantry, 0},
                    PassCase{"Course75DegreesOff", {at(0, 0.15) + ";165;1"}, kEast, -1, kNoPassage, -1},
                    PassCase{"Course80DegreesOff", {at(0, 0.15) + ";170;1"}, kEast, -1, kNoPassage, -1},
                    PassCase{"OppositeCarriageway", {at(0, 0.15) + ";270;1"}, kEast, -1, kNoPassage, -1},
                    PassCase{"HeadingAcrossNorth", {at(0.15, 0) + ";350;1"}, 20.0, -1, kStartGantry, 0},
                    // Passage radius: 200 m.
                    PassCase{"Gantry190mAway", {at(0, 0.19) + ";90;1"}, kEast, -1, kStartGantry, 0},
                    PassCase{"Gantry250mAway", {at(0, 0.25) + ";90;1"}, kEast, -1, kNoPassage, -1},
                    PassCase{"VehicleOnTheGantry", {at(0, 0) + ";90;1"}, kEast, -1, kStartGantry, 0},
                    // List order decides, not nearness.
                    PassCase{"EarlierRowWinsOverNearerOne",
                             {at(5, 0) + ";90;1", at(0, 0.1) + ";90;1", at(0, 0.05) + ";90;0"},
                             kEast,
                             -1,
                             kStartGantry,
                             1},
                    PassCase{"OtherRowFoundWhileLastIsSkipped",
                             {at(5, 0) + ";90;1", at(0, -0.15) + ";90;1", at(0, 0.1) + ";90;0"},
                             kEast,
                             1,
                             kEndGantry,
                             2},
                    // Rows within 200 m of the gantry being passed are rows of the same gantry.
                    PassCase{"RowBesideTheLastKeepsQuiet",
                             {at(0, 0.15) + ";90;1", at(0, 0.18) + ";90;1"},
                             kEast,
                             0,
                             kNoPassage,
                             0},
                    PassCase{"EndRowBesideTheLastKeepsQuiet",
                             {at(5, 0) + ";90;1", at(0, 0.1) + ";90;1", at(0, 0.05) + ";90;0"},
                             kEast,
                             1,
                             kNoPassage,
                             1},
                    // An end that also starts the next section counts once, as the start.
                    PassCase{"EndBesideAStartCountsAsTheStart",
                             {at(0, 0.1) + ";90;0", at(0, 0.13) + ";90;1"},
                             kEast,
                             -1,
                             kStartGantry,
                             1},
                    PassCase{"EndBesideAStartOfTheOtherCarriagewayStaysAnEnd",
                             {at(0, 0.1) + ";90;0", at(0.02, 0.13) + ";270;1"},
                             kEast,
                             -1,
                             kEndGantry,
                             0},
                    PassCase{"EndWithAStart250mOnStaysAnEnd",
                             {at(0, 0.1) + ";90;0", at(0, 0.35) + ";90;1"},
                             kEast,
                             -1,
                             kEndGantry,
                             0},
                    // Two carriageways side by side: the row whose heading matches the course is taken.
                    PassCase{"CarriagewayPair",
                             {at(0.02, 0.1) + ";270;1", at(-0.02, 0.1) + ";90;0"},
                             kEast,
                             -1,
                             kEndGantry,
                             1},
                    PassCase{"EmptyList", {}, kEast, -1, kNoPassage, -1},
                    PassCase{"LastMatchedBeyondTheList", {kStartAhead}, kEast, 7, kStartGantry, 0}),
    ByName{});

// A row whose field cannot be read ends the search with no passage, hiding the rows after it;
// only the fields the search reaches are read.
INSTANTIATE_TEST_SUITE_P(
    UnreadableRows, FindPassedGantry,
    testing::Values(
        PassCase{"LatitudeNotANumberInTheBox", {"11.81;abc;90;1", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{
            "LatitudeNotANumberOutsideTheBox", {"12.5;abc;90;1", kStartAhead}, kEast, -1, kStartGantry, 1},
        PassCase{"LongitudeNotANumber", {"east;44.35;90;1", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{
            "DecimalCommaInLongitude", {"11,800000;44.350000;90;1", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{"EmptyRow", {"", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{
            "HeadingNotANumberWithin200m", {at(0, 0.1) + ";east;1", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{
            "HeadingNotANumberBeyond200m", {at(0, 0.5) + ";east;1", kStartAhead}, kEast, -1, kStartGantry, 1},
        PassCase{"KindMissing", {at(0, 0.1) + ";90", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{"KindNotAWholeNumber", {at(0, 0.1) + ";90;1.0", kStartAhead}, kEast, -1, kNoPassage, -1},
        PassCase{
            "KindMissingOppositeCarriageway", {at(0, 0.1) + ";270", kStartAhead}, kEast, -1, kStartGantry, 1},
        PassCase{"SkippedRowIsNotRead", {"garbage", kStartAhead}, kEast, 0, kStartGantry, 1}),
    ByName{});

// |row longitude - fix longitude| must be below 0.02 for the row to be examined further. Near
// longitude 0 the difference 0.02 comes out exact, so the boundary itself can be tried; the
// row at the boundary carries a latitude that cannot be read, which would end the search if
// the row were examined.
TEST(FindPassedGantryBox, LongitudeDifferenceOfExactlyTheBoxIsOutside) {
    const GpsFix fix = vehicle(kEast, 0.0, 44.35);
    const std::string startHere = "0.001;44.35;90;1";
    struct {
        std::string rowAtEdge;
        int expected;
    } cases[] = {
        {"0.02;abc;90;1", kStartGantry},
        {"-0.02;abc;90;1", kStartGantry},
        {"0.0199;abc;90;1", kNoPassage},
        {"-0.0199;abc;90;1", kNoPassage},
    };
    for (const auto& c : cases) {
        int last = -1;
        bool passing = false;
        EXPECT_EQ(findPassedGantry(listOf({c.rowAtEdge, startHere}), fix, last, passing), c.expected) << c.rowAtEdge;
    }
}

// A drive along the carriageway past a start gantry and, 2 km on, an end gantry: each is
// reported once, on the first pass within 200 m.
TEST(FindPassedGantryDrive, EachGantryReportedOnceAsTheVehicleDrivesPast) {
    const GantryList list = listOf({at(0, 1.0) + ";90;1", at(0, 3.0) + ";90;0"});
    int last = -1;
    bool passing = false;
    std::vector<std::pair<int, int>> reports;  // (metres driven, result)
    for (int metres = 0; metres <= 4000; metres += 30) {
        const double km = metres / 1000.0;
        const GpsFix fix = vehicle(kEast, kVehicleLon + km / kmPerDegreeLongitude());
        const int result = findPassedGantry(list, fix, last, passing);
        if (result != kNoPassage) reports.emplace_back(metres, result);
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(810, int{kStartGantry}));
    EXPECT_EQ(reports[1], std::make_pair(2820, int{kEndGantry}));
    EXPECT_EQ(last, 1);
}

// Two laps of a road whose gantries each have a second row close by: a start saved twice 30 m
// apart, an end that starts the next section 26 m before its start row, then a plain end. Each
// gantry is reported once per lap, on the first pass within 200 m of any of its rows, and the
// first gantry fires again on the second lap, once the vehicle has left it.
TEST(FindPassedGantryDrive, GantryWithTwoRowsFiresOncePerPassage) {
    const GantryList list = listOf({at(0, 1.03) + ";90;1", at(0, 3.0) + ";90;0", at(0, 5.01) + ";90;0",
                                    at(0, 1.0) + ";90;1", at(0, 3.026) + ";90;1"});
    int last = -1;
    bool passing = false;
    std::vector<std::pair<int, int>> reports;  // (metres driven in the lap, result)
    for (int lap = 0; lap < 2; ++lap) {
        for (int metres = 0; metres <= 6000; metres += 30) {
            const GpsFix fix = vehicle(kEast, kVehicleLon + metres / 1000.0 / kmPerDegreeLongitude());
            const int result = findPassedGantry(list, fix, last, passing);
            if (result != kNoPassage) reports.emplace_back(metres, result);
        }
    }
    const std::vector<std::pair<int, int>> lap = {{810, kStartGantry}, {2820, kStartGantry}, {4830, kEndGantry}};
    std::vector<std::pair<int, int>> expected = lap;
    expected.insert(expected.end(), lap.begin(), lap.end());
    EXPECT_EQ(reports, expected);
}

// A fix whose position is not a number lies in no box: neither search finds anything.
TEST(GantrySearchesWithoutPosition, FindNothing) {
    const GantryList list = listOf({kStartAhead, at(0, 1.0) + ";90;1"});
    for (const GpsFix& fix :
         {vehicle(kEast, std::nan(""), kVehicleLat), vehicle(kEast, kVehicleLon, std::nan(""))}) {
        int last = -1;
        bool passing = false;
        EXPECT_EQ(findPassedGantry(list, fix, last, passing), kNoPassage);
        EXPECT_EQ(last, -1);
        EXPECT_EQ(distanceToNextGantry(list, fix), kNotAhead);
    }
}

// ---------------------------------------------------------------------------------------------
// distanceToNextGantry

struct AheadCase {
    std::string name;
    std::vector<std::string> rows;
    double expectedKm;  // kNotAhead when nothing qualifies
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << c.name;
}

class DistanceToNextGantry : public testing::TestWithParam<AheadCase> {};

TEST_P(DistanceToNextGantry, MeasuresTheFirstGantryAhead) {
    const AheadCase& c = GetParam();
    const double km = distanceToNextGantry(listOf(c.rows), vehicle(kEast));
    if (c.expectedKm == kNotAhead)
        EXPECT_EQ(km, kNotAhead);
    else
        EXPECT_NEAR(km, c.expectedKm, 0.001);
}

const std::string kStart1200mAhead = at(0, 1.2) + ";90;1";

INSTANTIATE_TEST_SUITE_P(
    LookAhead, DistanceToNextGantry,
    testing::Values(AheadCase{"EndGantry1800mAhead", {at(0, 1.8) + ";90;0"}, 1.8},
                    AheadCase{"EndGantry1800mBehind", {at(0, -1.8) + ";90;0"}, kNotAhead},
                    AheadCase{
                        "EarlierRowWinsOverNearerOne", {at(0, 1.9) + ";90;1", at(0, 0.4) + ";90;1"}, 1.9},
                    AheadCase{"RowBehindThenRowAhead", {at(0, -0.5) + ";90;1", kStart1200mAhead}, 1.2},
                    AheadCase{"Gantry2050mAhead", {at(0, 2.05) + ";90;1"}, 2.05},
                    AheadCase{"Gantry2200mAhead", {at(0, 2.2) + ";90;1"}, kNotAhead},
                    AheadCase{"OppositeCarriageway", {at(0, 1.0) + ";270;1"}, kNotAhead},
                    AheadCase{"CarriagewayPair", {at(0.02, 1.0) + ";270;1", at(-0.02, 1.0) + ";90;1"}, 1.0},
                    // Ahead means within 75 degrees of the course, seen from the vehicle.
                    AheadCase{"AheadAndToTheLeft", {at(0.5, 1.0) + ";90;1"}, std::hypot(0.5, 1.0)},
                    AheadCase{"AbeamToTheLeft", {at(1.0, 0) + ";90;1"}, kNotAhead},
                    AheadCase{"VehicleOnTheGantry", {at(0, 0) + ";90;1"}, kNotAhead},
                    // The kind is never read.
                    AheadCase{"KindMissing", {at(0, 1.0) + ";90"}, 1.0},
                    AheadCase{"KindNotANumber", {at(0, 1.0) + ";90;x"}, 1.0},
                    AheadCase{"EmptyList", {}, kNotAhead}),
    ByName{});

INSTANTIATE_TEST_SUITE_P(
    UnreadableRows, DistanceToNextGantry,
    testing::Values(AheadCase{"LatitudeNotANumberInTheBox", {"11.9;abc;90;1", kStart1200mAhead}, kNotAhead},
                    AheadCase{"LatitudeNotANumberOutsideTheBox", {"12.5;abc;90;1", kStart1200mAhead}, 1.2},
                    AheadCase{"LongitudeNotANumber", {"east;44.35;90;1", kStart1200mAhead}, kNotAhead},
                    AheadCase{"EmptyRow", {"", kStart1200mAhead}, kNotAhead},
                    AheadCase{
                        "HeadingNotANumberAhead", {at(0, 0.8) + ";east;1", kStart1200mAhead}, kNotAhead},
                    AheadCase{"HeadingNotANumberBehind", {at(0, -0.8) + ";east;1", kStart1200mAhead}, 1.2},
                    AheadCase{"HeadingMissingBeyondTheLimit", {at(0, 2.5), kStart1200mAhead}, 1.2}),
    ByName{});

TEST(DistanceToNextGantryBox, LongitudeDifferenceOfExactlyTheBoxIsOutside) {
    const GpsFix fix = vehicle(kEast, 0.0, 44.35);
    const std::string startAhead = "0.01;44.35;90;1";  // 0.8 km east
    struct {
        std::string rowAtEdge;
        bool hidesTheGantry;
    } cases[] = {
        {"0.15;abc;90;1", false},
        {"-0.15;abc;90;1", false},
        {"0.1499;abc;90;1", true},
    };
    for (const auto& c : cases) {
        const double km = distanceToNextGantry(listOf({c.rowAtEdge, startAhead}), fix);
        if (c.hidesTheGantry)
            EXPECT_EQ(km, kNotAhead) << c.rowAtEdge;
        else
            EXPECT_EQ(km, distanza(0.01, 44.35, 0.0, 44.35)) << c.rowAtEdge;
    }
}

// The figure is the geodesic distance from the vehicle to the gantry, not the flat one.
TEST(DistanceToNextGantryFigure, IsTheGeodesicDistance) {
    const std::string row = "11.818064;44.352975;113;1";
    const GpsFix fix = vehicle(113.0, 11.80, 44.3585);
    EXPECT_EQ(distanceToNextGantry(listOf({row}), fix), distanza(11.818064, 44.352975, 11.80, 44.3585));
}

}  // namespace
}  // namespace sectavel
