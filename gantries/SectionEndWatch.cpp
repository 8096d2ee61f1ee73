#include "gantries/SectionEndWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geo/Geodesic.h"

namespace sectavel {
namespace {

// Within 90 degrees either side of the heading.
bool ahead(double bearing, double heading) {
    const double off = std::fabs(std::remainder(bearing - heading, 360.0));
    return off < 90.0;
}

}  // namespace

void SectionEndWatch::begin(const GantryList& list, std::size_t startRow) {
    ends_.clear();
    if (startRow >= list.size()) return;
    const GantryRecord& start = list.record(startRow);
    if (!start.placed() || !start.headingReadable) return;
    // A box around the reach first: a country's import holds tens of thousands of rows.
    const double latitudeReach = kSectionReachKm / 110.0;
    const double longitudeReach = latitudeReach / std::max(0.01, std::cos(start.latitude * std::numbers::pi / 180.0));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const GantryRecord& r = list.record(i);
        if (i == startRow || !r.placed()) continue;
        if (std::fabs(r.latitude - start.latitude) > latitudeReach ||
            std::fabs(std::remainder(r.longitude - start.longitude, 360.0)) > longitudeReach)
            continue;
        double km = 0.0, forward = 0.0, back = 0.0;
        DistDirs_WGS84(start.latitude, start.longitude, r.latitude, r.longitude, km, forward, back);
        // Rows beside the start gantry belong to it (a position saved twice, an import beside a
        // built-in row).
        if (!(km > 0.2 && km <= kSectionReachKm) || !ahead(forward, start.heading)) continue;
        ends_.push_back({r.latitude, r.longitude, std::numeric_limits<double>::infinity()});
    }
}

bool SectionEndWatch::movedAwayFromAll(double latitude, double longitude) {
    if (ends_.empty()) return false;
    bool awayFromAll = true;
    for (End& end : ends_) {
        const double km = distanza(end.longitude, end.latitude, longitude, latitude);
        end.closestKm = std::min(end.closestKm, km);
        if (!(km > end.closestKm + kMovedAwayKm)) awayFromAll = false;
    }
    return awayFromAll;
}

}  // namespace sectavel
