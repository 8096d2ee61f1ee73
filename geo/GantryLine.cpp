#include "geo/GantryLine.h"

#include <cmath>
#include <numbers>

namespace sectavel {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// North and east metres of a place from the gantry, and their turn into along and across the
// gantry's heading.
struct Offset {
    double along, across;
};

Offset offsetFrom(const GantryLine& line, double latitude, double longitude) {
    constexpr double kA = 6378137.0, kE2 = 0.00669437999014;
    const double s = std::sin(line.latitude * kRad);
    const double w = std::sqrt(1.0 - kE2 * s * s);
    const double metresPerDegreeLat = kA * (1.0 - kE2) / (w * w * w) * kRad;
    const double metresPerDegreeLon = kA * std::cos(line.latitude * kRad) / w * kRad;
    const double north = (latitude - line.latitude) * metresPerDegreeLat;
    const double east = std::remainder(longitude - line.longitude, 360.0) * metresPerDegreeLon;
    const double h = line.heading * kRad;
    return {north * std::cos(h) + east * std::sin(h), east * std::cos(h) - north * std::sin(h)};
}

}  // namespace

double metresPastLine(const GantryLine& line, double latitude, double longitude) {
    return offsetFrom(line, latitude, longitude).along;
}

double metresBesideGantry(const GantryLine& line, double latitude, double longitude) {
    return offsetFrom(line, latitude, longitude).across;
}

std::optional<LineCrossing> gantryLineCrossing(const GantryLine& line, const LinePoint& from, const LinePoint& to,
                                               double lateralLimitMetres) {
    const Offset a = offsetFrom(line, from.latitude, from.longitude);
    const Offset b = offsetFrom(line, to.latitude, to.longitude);
    if (!(a.along < 0.0 && b.along >= 0.0)) return std::nullopt;  // also a place that is not a number
    const double f = -a.along / (b.along - a.along);
    if (!(std::fabs(a.across + f * (b.across - a.across)) < lateralLimitMetres)) return std::nullopt;
    return LineCrossing{f, from.latitude + f * (to.latitude - from.latitude),
                        from.longitude + f * (to.longitude - from.longitude), from.tickMs + f * (to.tickMs - from.tickMs)};
}

}  // namespace sectavel
