#include "geo/GantryLine.h"

#include <cmath>

#include "geo/LocalPlane.h"
#include "geo/Wgs84.h"

namespace sectavel {
namespace {

// North and east metres of a place from the gantry, and their turn into along and across the
// gantry's heading.
struct Offset {
    double along, across;
};

Offset offsetFrom(const GantryLine& line, double latitude, double longitude) {
    const PlanePoint p = LocalPlane(line.latitude, line.longitude).at(latitude, longitude);
    const double h = line.heading * wgs84::kRadiansPerDegree;
    return {p.north * std::cos(h) + p.east * std::sin(h), p.east * std::cos(h) - p.north * std::sin(h)};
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
