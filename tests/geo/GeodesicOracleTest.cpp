// DistDirs_WGS84 against GeographicLib's geodesic inverse over many random lines in and around
// Italy. GeographicLib serves only as the reference here.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geo/Geodesic.h"

namespace sectavel {
namespace {

constexpr double kMinLat = 36.0, kMaxLat = 47.5, kMinLon = 6.0, kMaxLon = 19.0;
constexpr double kMaxLineMetres = 1'000'000.0;
constexpr int kPairsPerSet = 12'000;

// 0.5 mm on the length.
constexpr double kDistanceToleranceMetres = 0.0005;
// The azimuth error times the length of the line: how far sideways the other end would be
// put by the azimuth. The convergence tolerance on the auxiliary longitude (5e-14 rad, about
// 0.3 micrometre on the ground) sets the scale of this error whatever the length.
constexpr double kSidewaysToleranceMetres = 0.00001;

struct Line {
    double lat1, lon1, lat2, lon2;
};

std::string describe(const Line& l) {
    std::ostringstream out;
    out.precision(17);
    out << "from " << l.lat1 << "," << l.lon1 << " to " << l.lat2 << "," << l.lon2;
    return out.str();
}

// Uniform in [lo, hi), drawn from the generator's bits in a way that does not depend on the
// standard library's distributions.
double uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

// Independent positions anywhere in the box, at most 1000 km apart.
std::vector<Line> distantLines() {
    const auto& oracle = GeographicLib::Geodesic::WGS84();
    std::mt19937_64 rng(0x5ec7a7e1);
    std::vector<Line> lines;
    while (lines.size() < kPairsPerSet) {
        const Line l{uniform(rng, kMinLat, kMaxLat), uniform(rng, kMinLon, kMaxLon),
                     uniform(rng, kMinLat, kMaxLat), uniform(rng, kMinLon, kMaxLon)};
        double s12 = 0.0;
        oracle.Inverse(l.lat1, l.lon1, l.lat2, l.lon2, s12);
        if (s12 <= kMaxLineMetres) lines.push_back(l);
    }
    return lines;
}

// Short lines, from a few centimetres to about two kilometres: the steps of a drive and the
// distances to nearby gantries.
std::vector<Line> shortLines() {
    std::mt19937_64 rng(0x7a7e5ec1);
    std::vector<Line> lines;
    constexpr double kMargin = 0.02;
    while (lines.size() < kPairsPerSet) {
        const double lat1 = uniform(rng, kMinLat + kMargin, kMaxLat - kMargin);
        const double lon1 = uniform(rng, kMinLon + kMargin, kMaxLon - kMargin);
        const double span = std::pow(10.0, uniform(rng, -6.5, -1.8));
        const double bearing = uniform(rng, 0.0, 2.0 * std::numbers::pi);
        lines.push_back({lat1, lon1, lat1 + span * std::cos(bearing), lon1 + span * std::sin(bearing)});
    }
    return lines;
}

double angleBetweenDegrees(double a, double b) {
    const double d = std::remainder(a - b, 360.0);
    return std::fabs(d);
}

void expectAgreement(const std::vector<Line>& lines) {
    const auto& oracle = GeographicLib::Geodesic::WGS84();
    double worstDistance = 0.0, worstForward = 0.0, worstBack = 0.0;
    Line worstDistanceLine{}, worstForwardLine{}, worstBackLine{};
    for (const Line& l : lines) {
        double s12 = 0.0, azi1 = 0.0, azi2 = 0.0;
        oracle.Inverse(l.lat1, l.lon1, l.lat2, l.lon2, s12, azi1, azi2);
        double dist = 0.0, faz = 0.0, baz = 0.0;
        DistDirs_WGS84(l.lat1, l.lon1, l.lat2, l.lon2, dist, faz, baz);

        ASSERT_GE(faz, 0.0) << describe(l);
        ASSERT_LE(faz, 360.0) << describe(l);
        ASSERT_GE(baz, 0.0) << describe(l);
        ASSERT_LE(baz, 360.0) << describe(l);

        const double distanceError = std::fabs(dist * 1000.0 - s12);
        // GeographicLib's azi2 is the direction of travel at the second position; the back
        // azimuth points the other way.
        const double toRadians = std::numbers::pi / 180.0;
        const double forwardError = angleBetweenDegrees(faz, azi1) * toRadians * s12;
        const double backError = angleBetweenDegrees(baz, azi2 + 180.0) * toRadians * s12;
        if (distanceError > worstDistance) worstDistance = distanceError, worstDistanceLine = l;
        if (forwardError > worstForward) worstForward = forwardError, worstForwardLine = l;
        if (backError > worstBack) worstBack = backError, worstBackLine = l;
    }
    EXPECT_LE(worstDistance, kDistanceToleranceMetres) << describe(worstDistanceLine);
    EXPECT_LE(worstForward, kSidewaysToleranceMetres) << describe(worstForwardLine);
    EXPECT_LE(worstBack, kSidewaysToleranceMetres) << describe(worstBackLine);
}

TEST(GeodesicOracle, DistantLinesAgreeWithGeographicLib) {
    expectAgreement(distantLines());
}

TEST(GeodesicOracle, ShortLinesAgreeWithGeographicLib) {
    expectAgreement(shortLines());
}

// Near-antipodal lines that still settle within the pass limit (97 and 98 passes): the
// routine must not give up on them.
TEST(GeodesicOracle, SlowLinesWithinThePassLimitAgree) {
    const auto& oracle = GeographicLib::Geodesic::WGS84();
    for (const Line& l : {Line{0.5, 0, 0, 179.3958}, Line{0.5, 0, 0, 179.3978}}) {
        double s12 = 0.0, azi1 = 0.0, azi2 = 0.0;
        oracle.Inverse(l.lat1, l.lon1, l.lat2, l.lon2, s12, azi1, azi2);
        double dist = 0.0, faz = 0.0, baz = 0.0;
        DistDirs_WGS84(l.lat1, l.lon1, l.lat2, l.lon2, dist, faz, baz);
        EXPECT_NEAR(dist * 1000.0, s12, kDistanceToleranceMetres) << describe(l);
        // Across half the globe the azimuths are good to a few millimetres sideways.
        EXPECT_LE(angleBetweenDegrees(faz, azi1), 1e-6) << describe(l);
        EXPECT_LE(angleBetweenDegrees(baz, azi2 + 180.0), 1e-6) << describe(l);
    }
}

TEST(GeodesicOracle, DistanzaIsTheSameBothWays) {
    for (const auto& lines : {distantLines(), shortLines()}) {
        double worst = 0.0;
        for (const Line& l : lines) {
            const double there = distanza(l.lon1, l.lat1, l.lon2, l.lat2);
            const double back = distanza(l.lon2, l.lat2, l.lon1, l.lat1);
            worst = std::max(worst, std::fabs(there - back) * 1000.0);
        }
        EXPECT_LE(worst, 1e-6);  // a micrometre
    }
}

}  // namespace
}  // namespace sectavel
