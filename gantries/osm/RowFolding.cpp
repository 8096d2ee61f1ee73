#include "gantries/osm/RowFolding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "geo/Geodesic.h"

namespace sectavel::osm {

namespace {

// 0.4 km is under 0.004 degree of latitude, and under 0.02 degree of longitude below 78 degrees:
// a row near another lies in its cell of the grid or in one of the eight around it.
constexpr double kLatitudeWindow = 0.01, kLongitudeWindow = 0.1;

std::int64_t cellIndex(double degrees, double width) { return static_cast<std::int64_t>(std::floor(degrees / width)); }

std::uint64_t cellKey(std::int64_t latitudeCell, std::int64_t longitudeCell) {
    return (static_cast<std::uint64_t>(latitudeCell) << 32) ^ static_cast<std::uint64_t>(longitudeCell & 0xffffffff);
}

}  // namespace

std::size_t foldNearbyRows(std::vector<GantryRow>& rows) {
    // Start rows first, sections before cameras, then by relation, carriageway and node: each row is
    // kept unless a row kept before it lies near it with the same direction of travel. The rows kept
    // are held in a grid, so each row is compared with its neighbours only.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto rank = [&rows](std::size_t i) {
        return std::make_tuple(rows[i].kind == 0, rows[i].relationId == 0, rows[i].relationId, rows[i].carriageway, rows[i].nodeId);
    };
    std::sort(order.begin(), order.end(), [&rank](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> kept;
    kept.reserve(rows.size());
    std::vector<bool> keep(rows.size(), false);
    for (const std::size_t i : order) {
        const GantryRow& row = rows[i];
        if (!std::isfinite(row.latitude) || !std::isfinite(row.longitude)) {  // near nothing
            keep[i] = true;
            continue;
        }
        const std::int64_t latCell = cellIndex(row.latitude, kLatitudeWindow), lonCell = cellIndex(row.longitude, kLongitudeWindow);
        bool near = false;
        for (std::int64_t dy = -1; dy <= 1 && !near; ++dy)
            for (std::int64_t dx = -1; dx <= 1 && !near; ++dx) {
                const auto cell = kept.find(cellKey(latCell + dy, lonCell + dx));
                if (cell == kept.end()) continue;
                near = std::any_of(cell->second.begin(), cell->second.end(), [&](std::size_t k) {
                    const GantryRow& other = rows[k];
                    return std::fabs(other.latitude - row.latitude) < kLatitudeWindow &&
                           std::fabs(other.longitude - row.longitude) < kLongitudeWindow &&
                           SameHeading(row.heading, other.heading) &&
                           distanza(row.longitude, row.latitude, other.longitude, other.latitude) < kFoldDistanceKm;
                });
            }
        if (near) continue;
        kept[cellKey(latCell, lonCell)].push_back(i);
        keep[i] = true;
    }
    std::vector<GantryRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (keep[i]) out.push_back(rows[i]);
    const std::size_t dropped = rows.size() - out.size();
    rows = std::move(out);
    return dropped;
}

}  // namespace sectavel::osm
