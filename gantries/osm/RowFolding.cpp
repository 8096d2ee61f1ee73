#include "gantries/osm/RowFolding.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "geo/Geodesic.h"

namespace sectavel::osm {

std::size_t foldNearbyRows(std::vector<GantryRow>& rows) {
    // Start rows first, sections before cameras, then by relation, carriageway and node: each row is kept unless a row kept before it lies near
    // it with the same direction of travel.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        const auto rank = [&rows](std::size_t i) {
            return std::make_tuple(rows[i].kind == 0, rows[i].relationId == 0, rows[i].relationId, rows[i].carriageway, rows[i].nodeId);
        };
        return rank(a) < rank(b);
    });
    // 0.4 km is under 0.004 degree of latitude, and under 0.02 degree of longitude below 78 degrees.
    constexpr double kLatitudeWindow = 0.01, kLongitudeWindow = 0.1;
    std::vector<std::size_t> kept;
    std::vector<bool> keep(rows.size(), false);
    for (const std::size_t i : order) {
        const GantryRow& row = rows[i];
        const bool near = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
            const GantryRow& other = rows[k];
            return std::fabs(other.latitude - row.latitude) < kLatitudeWindow &&
                   std::fabs(other.longitude - row.longitude) < kLongitudeWindow &&
                   SameHeading(row.heading, other.heading) &&
                   distanza(row.longitude, row.latitude, other.longitude, other.latitude) < kFoldDistanceKm;
        });
        if (near) continue;
        kept.push_back(i);
        keep[i] = true;
    }
    std::vector<GantryRow> out;
    out.reserve(kept.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (keep[i]) out.push_back(rows[i]);
    const std::size_t dropped = rows.size() - out.size();
    rows = std::move(out);
    return dropped;
}

}  // namespace sectavel::osm
