#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "geo/Geodesic.h"
#include "support/CaseName.h"

namespace sectavel {
namespace {

struct Inverse {
    double dist = 0.0, faz = 0.0, baz = 0.0;
};

Inverse inverse(double lat1, double lon1, double lat2, double lon2) {
    Inverse r;
    DistDirs_WGS84(lat1, lon1, lat2, lon2, r.dist, r.faz, r.baz);
    return r;
}

// Test names from the cases' own names.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// Known lines, with the digits they are known to.
struct KnownLine {
    std::string name;
    double lat1, lon1, lat2, lon2;
    double dist, faz, baz;
    double distTolerance, azimuthTolerance;
};

void PrintTo(const KnownLine& k, std::ostream* os) {
    *os << k.name;
}

class KnownLines : public ::testing::TestWithParam<KnownLine> {};

TEST_P(KnownLines, DistanceAndAzimuths) {
    const KnownLine& k = GetParam();
    const Inverse r = inverse(k.lat1, k.lon1, k.lat2, k.lon2);
    EXPECT_NEAR(r.dist, k.dist, k.distTolerance);
    EXPECT_NEAR(r.faz, k.faz, k.azimuthTolerance);
    EXPECT_NEAR(r.baz, k.baz, k.azimuthTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Geodesic, KnownLines,
    ::testing::Values(KnownLine{"OneDegreeEastAt45N", 45, 11, 45, 12, 78.846335, 89.646442, 270.353558, 0.5e-6,
                              0.5e-6},
                    // Along a meridian the azimuths come out exact.
                    KnownLine{"OneDegreeNorthFrom45N", 45, 11, 46, 11, 111.141548, 0, 180, 0.5e-6, 0},
                    KnownLine{"OneDegreeSouthTo45N", 46, 11, 45, 11, 111.141548, 180, 0, 0.5e-6, 0},
                    KnownLine{"OneDegreeAlongTheEquator", 0, 0, 0, 1, 111.319491, 90, 270, 0.5e-6, 1e-9},
                    // Along the equator, short of the antipodal region, the geodesic is the equator:
                    // a times the longitude difference in radians.
                    KnownLine{"EquatorTo179_3E", 0, 0, 0, 179.3, 6378.137 * 179.3 * std::numbers::pi / 180,
                              90, 270, 1e-9, 1e-9},
                    // Both positions on the polar axis: the first is moved 0.00001 degree towards the
                    // equator, so the two poles stay 20003.93 km apart and one pole stays one pole.
                    KnownLine{"NorthPoleToNorthPole", 90, 0, 90, 10, 0.0011169, 0, 190, 1e-7, 1e-6},
                    KnownLine{"SouthPoleToSouthPole", -90, 0, -90, 10, 0.0011169, 180, 350, 1e-7, 1e-6},
                    KnownLine{"NorthPoleToSouthPole", 90, 0, -90, 0, 20003.9303, 180, 0, 1e-4, 1e-6}),
    ByName{});

TEST(Geodesic, CoincidentPositionsGiveZeroEverywhere) {
    const Inverse r = inverse(44.352975, 11.818064, 44.352975, 11.818064);
    EXPECT_EQ(r.dist, 0.0);
    EXPECT_EQ(r.faz, 0.0);
    EXPECT_EQ(r.baz, 0.0);
    EXPECT_EQ(distanza(11.818064, 44.352975, 11.818064, 44.352975), 0.0);
    EXPECT_EQ(distanzadritta(11.818064, 44.352975, 11.818064, 44.352975, 113.0), kNotAhead);
}

// Nearly antipodal positions: the iteration does not settle in 99 passes.
struct FailingLine {
    std::string name;
    double lat1, lon1, lat2, lon2;
};

void PrintTo(const FailingLine& k, std::ostream* os) {
    *os << k.name;
}

class FailingLines : public ::testing::TestWithParam<FailingLine> {};

TEST_P(FailingLines, AllOutputsAreMinusOne) {
    const FailingLine& k = GetParam();
    const Inverse r = inverse(k.lat1, k.lon1, k.lat2, k.lon2);
    EXPECT_EQ(r.dist, -1.0);
    EXPECT_EQ(r.faz, -1.0);
    EXPECT_EQ(r.baz, -1.0);
    EXPECT_EQ(distanza(k.lon1, k.lat1, k.lon2, k.lat2), 0.0);
    for (double course : {0.0, 90.0, 180.0, 270.0})
        EXPECT_EQ(distanzadritta(k.lon1, k.lat1, k.lon2, k.lat2, course), kNotAhead) << course;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Geodesic, FailingLines,
    ::testing::Values(FailingLine{"Equator179_4", 0, 0, 0, 179.4}, FailingLine{"Equator179_9", 0, 0, 0, 179.9},
                    FailingLine{"EquatorAntipodes", 0, 0, 0, 180},
                    FailingLine{"EquatorAntipodesWestward", 0, 10, 0, -170},
                    // Off the equator, close to the limit of the antipodal region: this line
                    // meets the tolerance on the 99th pass, which is one too many; the next one
                    // would need 112 passes.
                    FailingLine{"SettlesOnThe99thPass", 0.5, 0, 0, 179.3998},
                    FailingLine{"Needs112Passes", 0.5, 0, 0, 179.42},
                    // Not numbers: there is no line to speak of.
                    FailingLine{"LatitudeNaN", kNaN, 11, 45, 11},
                    FailingLine{"LongitudeNaN", 45, 11, 45, kNaN},
                    FailingLine{"LatitudeInfinite", 45, 11, kInf, 11},
                    FailingLine{"LongitudeInfinite", 45, -kInf, 45, 11},
                    // So far apart in longitude that x + 1 == x: the iteration never starts.
                    FailingLine{"LongitudeBeyondReason", 45, 0, 45, 1e18}),
    ByName{});

TEST(Geodesic, DistanzaTakesLongitudeFirst) {
    EXPECT_EQ(distanza(11, 45, 12, 45), inverse(45, 11, 45, 12).dist);
    EXPECT_NEAR(distanza(11, 45, 11, 46), 111.141548, 0.5e-6);
}

// Vehicle at 45 N 11 E, the gantry 0.01 degree (1.1 km) due north of it, so the gantry lies
// in direction 0 from the vehicle.
struct AheadCase {
    double course;
    bool ahead;
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << "course " << c.course;
}

class GantryDueNorth : public ::testing::TestWithParam<AheadCase> {};

TEST_P(GantryDueNorth, DistanceOnlyWhenAhead) {
    const double vehicleLon = 11.0, vehicleLat = 45.0, gantryLon = 11.0, gantryLat = 45.01;
    const double expected =
        GetParam().ahead ? distanza(gantryLon, gantryLat, vehicleLon, vehicleLat) : kNotAhead;
    EXPECT_EQ(distanzadritta(gantryLon, gantryLat, vehicleLon, vehicleLat, GetParam().course), expected);
}

INSTANTIATE_TEST_SUITE_P(Geodesic, GantryDueNorth,
                         ::testing::Values(AheadCase{0, true}, AheadCase{10, true}, AheadCase{290, true},
                                         AheadCase{74.9, true}, AheadCase{285.1, true}, AheadCase{360, true},
                                         AheadCase{75, false}, AheadCase{80, false}, AheadCase{180, false},
                                         AheadCase{280, false}, AheadCase{285, false}),
                         testing::NameFromValue());

TEST(Geodesic, DistanzadrittaMeasuresTowardsTheGantryNotAwayFromIt) {
    // Gantry due east of the vehicle: ahead when driving east, behind when driving west.
    const double d = distanzadritta(11.02, 45.0, 11.0, 45.0, 90.0);
    EXPECT_EQ(d, distanza(11.02, 45.0, 11.0, 45.0));
    EXPECT_NEAR(d, 1.577, 0.001);
    EXPECT_EQ(distanzadritta(11.02, 45.0, 11.0, 45.0, 270.0), kNotAhead);
}

struct HeadingCase {
    double heading, reference;
    bool same;
};

void PrintTo(const HeadingCase& c, std::ostream* os) {
    *os << c.heading << " against " << c.reference;
}

class SameHeadingCases : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(SameHeadingCases, WithinSeventyFiveDegreesBoundsExcluded) {
    const HeadingCase& c = GetParam();
    EXPECT_EQ(SameHeading(c.heading, c.reference), c.same) << c.heading << " against " << c.reference;
}

INSTANTIATE_TEST_SUITE_P(
    Geodesic, SameHeadingCases,
    ::testing::Values(
        // Wrap-around at north, both ways.
        HeadingCase{350, 20, true}, HeadingCase{10, 340, true}, HeadingCase{0, 300, true},
        HeadingCase{89.9, 359, false}, HeadingCase{10, 359, true}, HeadingCase{0, 360, true},
        // 360 counts as 0.
        HeadingCase{360, 10, true}, HeadingCase{360, 300, true}, HeadingCase{360, 100, false},
        // Bounds are excluded.
        HeadingCase{20, 95, false}, HeadingCase{20.001, 95, true}, HeadingCase{170, 95, false},
        HeadingCase{169.999, 95, true}, HeadingCase{75, 0, false}, HeadingCase{285, 0, false},
        HeadingCase{285.1, 0, true}, HeadingCase{105, 180, false}, HeadingCase{255, 180, false},
        // Plain cases.
        HeadingCase{100, 20, false}, HeadingCase{180, 180, true}, HeadingCase{113, 120, true},
        HeadingCase{293, 113, false}, HeadingCase{0, 0, true}),
                         testing::NameFromValue());

}  // namespace
}  // namespace sectavel
