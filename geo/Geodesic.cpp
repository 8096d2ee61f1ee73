#include "geo/Geodesic.h"

#include <cmath>
#include <numbers>

#include "geo/Wgs84.h"

namespace sectavel {
namespace {

constexpr double kA = wgs84::kSemiMajorAxisKm;
constexpr double kF = wgs84::kFlattening;
constexpr double kR = 1.0 - kF;  // ratio of the axes
constexpr double kEps = 0.5e-13;              // tolerance on the auxiliary longitude, rad
constexpr int kPassLimit = 100;               // counter starts at 1: at most 99 passes
constexpr double kFailure = -1.0;
constexpr double kPoleNudge = 0.00001;   // degrees
constexpr double kHeadingWindow = 75.0;  // degrees either side, bounds excluded

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// An angle in radians reduced to [0, 2pi) and turned into degrees.
double reducedDegrees(double alpha) {
    return (alpha - kTwoPi * std::floor(alpha / kTwoPi)) * kRadToDeg;
}

void setAll(double value, double& dist, double& faz, double& baz) {
    dist = value;
    faz = value;
    baz = value;
}

}  // namespace

void DistDirs_WGS84(double lat1, double lon1, double lat2, double lon2, double& dist, double& faz,
                    double& baz) {
    if (lat1 == lat2 && lon1 == lon2) {
        setAll(0.0, dist, faz, baz);
        return;
    }
    // A position that is not a number has no distance to anything; report it as a failure
    // rather than let it through the iteration.
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2)) {
        setAll(kFailure, dist, faz, baz);
        return;
    }
    // With both positions on the polar axis the iteration would start from a degenerate
    // geodesic: move the first one a hair towards the equator. (Moving it away from the
    // equator would carry a north-pole position over the pole, where the reduced latitude
    // comes out near the south pole.)
    if (std::fabs(lat1) == 90.0 && std::fabs(lat2) == 90.0) {
        lat1 += lat1 > 0.0 ? -kPoleNudge : kPoleNudge;
    }

    const double phi1 = lat1 * kDegToRad;
    const double lambda1 = lon1 * kDegToRad;
    const double phi2 = lat2 * kDegToRad;
    const double lambda2 = lon2 * kDegToRad;

    // Reduced latitudes and the products that stay fixed through the iteration.
    const double t1 = kR * std::tan(phi1);
    const double t2 = kR * std::tan(phi2);
    const double c1 = 1.0 / std::sqrt(t1 * t1 + 1.0);
    const double s1 = c1 * t1;
    const double c2 = 1.0 / std::sqrt(t2 * t2 + 1.0);
    const double S = c1 * c2;
    const double B = S * t2;
    const double F = B * t1;

    // Iteration on the longitude x of the auxiliary sphere.
    double x = lambda2 - lambda1;
    double d = x + 1.0;
    int n = 1;
    double sx = 0.0, cx = 0.0, u = 0.0, v = 0.0;
    double sy = 0.0, cy = 0.0, y = 0.0, c2a = 0.0, cz = 0.0, e = 0.0, c = 0.0;
    while (std::fabs(d - x) > kEps && n < kPassLimit) {
        ++n;
        sx = std::sin(x);
        cx = std::cos(x);
        u = c2 * sx;
        v = B - s1 * c2 * cx;
        sy = std::sqrt(u * u + v * v);
        cy = S * cx + F;
        y = std::atan2(sy, cy);
        const double sa = S * sx / sy;
        c2a = 1.0 - sa * sa;
        cz = 2.0 * F;
        if (c2a > 0.0) cz = cy - cz / c2a;
        e = 2.0 * cz * cz - 1.0;
        c = ((4.0 - 3.0 * c2a) * kF + 4.0) * c2a * kF / 16.0;
        d = x;
        x = ((e * cy * c + cz) * sy * c + y) * sa;
        x = (1.0 - c) * x * kF + lambda2 - lambda1;
    }
    // n == 1: not a single pass ran, which happens only when the longitude difference is so
    // large that x + 1 == x; there are no values to take the azimuths and distance from.
    if (n == kPassLimit || n == 1) {
        setAll(kFailure, dist, faz, baz);
        return;
    }

    faz = reducedDegrees(std::atan2(u, v));
    baz = reducedDegrees(std::atan2(c1 * sx, B * cx - s1 * c2) + kPi);

    // Closed series for the distance.
    x = std::sqrt((1.0 / (kR * kR) - 1.0) * c2a + 1.0) + 1.0;
    x = (x - 2.0) / x;
    c = (x * x / 4.0 + 1.0) / (1.0 - x);
    d = (0.375 * x * x - 1.0) * x;
    x = e * cy;
    const double s = 1.0 - e - e;
    dist = ((((4.0 * sy * sy - 3.0) * s * cz * d / 6.0 - x) * d / 4.0 + cz) * sy * d + y) * c * kA * kR;
}

double distanza(double lon1, double lat1, double lon2, double lat2) {
    double dist = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(lat1, lon1, lat2, lon2, dist, faz, baz);
    return dist > 0.0 ? dist : 0.0;
}

double distanzadritta(double gantryLon, double gantryLat, double vehicleLon, double vehicleLat,
                      double course) {
    double dist = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(gantryLat, gantryLon, vehicleLat, vehicleLon, dist, faz, baz);
    // baz is the direction from the vehicle towards the gantry.
    if (dist > 0.0 && SameHeading(course, baz)) return dist;
    return kNotAhead;
}

bool SameHeading(double heading, double reference) {
    const double lo = reference - kHeadingWindow;
    const double hi = reference + kHeadingWindow;
    const double h = heading == 360.0 ? 0.0 : heading;
    double shifted = h;
    if (hi > 360.0 && 0.0 <= h && h < 90.0) shifted = h + 360.0;
    if (lo < 0.0 && 270.0 <= h && h < 360.0) shifted = h - 360.0;
    return lo < shifted && shifted < hi;
}

}  // namespace sectavel
