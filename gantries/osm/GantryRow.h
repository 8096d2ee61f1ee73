#pragma once

// One gantry row made from OpenStreetMap, and the box an import or update may be limited to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsKeys.h"

namespace sectavel::osm {

// A longitude/latitude box, edges included. West below east: a box across the 180th meridian
// is not taken.
struct BoundingBox {
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    bool contains(double longitude, double latitude) const {
        return longitude >= west && longitude <= east && latitude >= south && latitude <= north;
    }
};

// "W,S,E,N" in decimal degrees with "."; nothing when the text is not four numbers in range with
// west < east and south < north.
std::optional<BoundingBox> parseBoundingBox(std::string_view text);

// Where a row's heading came from.
enum class HeadingSource {
    OneWayRoad,     // the one-way road through the node, towards its next node
    TwoWayRoad,     // the two-way road through the node, turned to the section's direction
    SectionEnds,    // the node is on no road (or its road neighbours are not in the extract): the bearing
                    // from the section's start to its end
    SectionWay,     // the relation's section way(s) where the row stands, in the direction of travel
    CameraTag,      // a camera outside any relation: its own direction tag, or the one-way road it is on
};
inline constexpr std::size_t kHeadingSourceCount = 5;

// Key prefix of the imported rows in section positions.
inline constexpr const char* kRowKeyPrefix = settings::positions::kImportedKeyPrefix;

// One gantry row: a start or an end of a section on one carriageway, or a camera mapped on its own.
struct GantryRow {
    std::int64_t nodeId = 0;  // the node it stands at; 0 for a point of a section way between nodes
    double longitude = 0.0;
    double latitude = 0.0;
    int heading = 0;  // whole degrees 0..359, the direction of travel the gantry controls
    int kind = 0;     // 1 = a section starts here, 0 = a section ends here
    HeadingSource source = HeadingSource::OneWayRoad;
    std::int64_t relationId = 0;  // the section's relation; 0 for a camera outside any relation
    int carriageway = 1;          // 1, 2, ...: the section's carriageways, each its own direction of travel
    int limitKmh = 0;             // the section's limit in km/h; 0 when OpenStreetMap gives none

    // "11.818064;44.352975;113;1", with the limit as a fifth field when there is one
    // ("11.818064;44.352975;113;1;130"): 6 decimals, "." whatever the locale.
    std::string text() const;
    // The key in section positions: "osm-<relation id>-start" or "-end", with "-<carriageway>" after
    // it from the second carriageway on; "osm-node-<node id>" for a camera outside any relation.
    std::string key() const;
};

// Rows with a speed limit (a fifth field).
std::size_t rowsWithLimit(const std::vector<GantryRow>& rows);

}  // namespace sectavel::osm
