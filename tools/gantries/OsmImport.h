#pragma once

// Gantry rows from OpenStreetMap: the average-speed sections mapped as enforcement relations
// (type=enforcement, enforcement=average_speed) become rows "longitude;latitude;heading;kind"
// for the positions section of settings.ini: a start and an end row for each carriageway, at the
// cameras (device members) where the relation has them, else at its from and to; and a start row
// for each average-speed camera tagged on a node outside any relation.
//
// The extract is streamed in three passes (nodes and relations, then the section ways and the roads
// through the gantries, then the locations of the nodes those need), so memory grows with the
// sections found, not with the extract. Reads .osm, .osm.bz2, .osm.gz and .osm.pbf; the format is
// told by the file's first bytes, else by its name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsKeys.h"

namespace sectavel::osm {

// The extract cannot be read: missing, unreadable, not OpenStreetMap data, or malformed.
class OsmReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

struct ImportOptions {
    std::optional<BoundingBox> bbox;  // only gantries inside it become rows
};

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

// A maxspeed value in whole km/h: "130", "130 km/h", "50 mph" (80), "20 knots" (37); nothing for
// values that give no number ("none", "signals", "walk", "variable", "IT:motorway"), for several
// values ("90;70") and for anything else.
std::optional<int> maxspeedKmh(std::string_view value);

// Why a relation, a member or a gantry gives no row.
enum class SkipReason {
    NoEnds,           // relation: no device, from or to node and no section way to place a row at
    EndNotANode,      // member: a device, from or to that is a way or a relation, or a section that is no way
    SameNode,         // relation: it starts and ends at the same place
    NodeMissing,      // member: a node or way not in the extract (deleted, or cut off at its border), or a
                      // section way with nodes missing
    NoDirection,      // row: no direction of travel to be had
    OutsideBox,       // row: outside --bbox
    DeviceOffSection, // member: a device more than kDeviceReachKm from every section way of its relation
    Repeated,         // relation or camera node: an id the data gives a second time (the first is kept)
};
inline constexpr std::size_t kSkipReasonCount = 8;
std::string_view skipReasonText(SkipReason reason);

// A device farther than this from its relation's section ways is not taken as one of its gantries.
inline constexpr double kDeviceReachKm = 0.15;

struct ImportSummary {
    std::size_t relations = 0;  // relations tagged as average-speed sections
    std::size_t sections = 0;   // of which gave at least one row
    std::size_t carriageways = 0;  // directions of travel of those sections
    std::size_t cameras = 0;    // average-speed cameras tagged on nodes outside any relation
    std::size_t startRows = 0, endRows = 0;
    std::size_t headingsFromOneWayRoads = 0, headingsFromTwoWayRoads = 0, headingsFromSectionEnds = 0;
    std::size_t headingsFromSectionWays = 0, headingsFromCameraTags = 0;
    // Rows dropped because a start row of the same direction lies within 400 m (see foldNearbyRows).
    std::size_t folded = 0;
    std::size_t skipped[kSkipReasonCount] = {};  // relations, members or rows, as each reason says
    std::size_t skippedFor(SkipReason reason) const { return skipped[static_cast<std::size_t>(reason)]; }
    // One line for each member or row skipped, naming it: "relation 700: device node 7003 not in the
    // extract" (rows outside --bbox are only counted).
    std::vector<std::string> notes;
};

struct ImportResult {
    std::vector<GantryRow> rows;  // by relation id (carriageway, start before end), then cameras by node id
    ImportSummary summary;
};

// Reads the extract and makes the rows. Throws OsmReadError.
ImportResult importGantries(const std::filesystem::path& extract, const ImportOptions& options = {});

// The same from data held in memory (OpenStreetMap XML or PBF, plain or compressed with gzip or
// bzip2, told by its first bytes), as an Overpass server returns it. Throws OsmReadError.
ImportResult importGantriesFromMemory(std::string_view data, const ImportOptions& options = {});

// The same over OpenStreetMap XML held in memory (an Overpass API answer); name stands for it in
// messages. Throws OsmReadError.
ImportResult importGantriesFromXml(std::string_view xml, const std::string& name, const ImportOptions& options = {});

// Two gantries of the same direction of travel less than this apart are within the passage
// radius (200 m) of one car at the same moment: the search would report them in turn, pass
// after pass. Such rows are folded into one.
inline constexpr double kFoldDistanceKm = 0.4;

// Folds rows less than kFoldDistanceKm apart whose headings lie within 75 degrees into one row:
// a start row when any of them is one (the one with the lowest node id), else the end row with
// the lowest node id. Passing a start gantry inside a section closes the earlier stretch, so the
// end gantry just before a start gantry is not needed. Returns how many rows were dropped.
std::size_t foldNearbyRows(std::vector<GantryRow>& rows);

// The summary for the user, several lines, ending with the data credit.
std::string summaryText(const ImportSummary& summary);

inline constexpr const char* kDataCredit =
    "Gantry data © OpenStreetMap contributors, available under the Open Database License (ODbL): "
    "https://www.openstreetmap.org/copyright";

// Key prefix of the imported rows in section positions.
inline constexpr const char* kRowKeyPrefix = settings::positions::kImportedKeyPrefix;

struct SettingsUpdate {
    std::size_t removed = 0;  // earlier osm- rows taken out
    std::size_t added = 0;    // rows written
    std::size_t kept = 0;     // the user's own rows, kept in their order
    std::size_t renamed = 0;  // of those, rows whose key repeated an earlier key and was given a new one
    bool written = false;     // false when the file already held exactly these rows
};

// Puts rows into section positions of settingsFile (created when missing) under their keys
// (GantryRow::key), after the user's own entries: every earlier osm- entry is replaced, the user's other
// entries and every other section stay as they are. One atomic save. Throws SettingsWriteError.
SettingsUpdate writeGantryRows(const std::filesystem::path& settingsFile, const std::vector<GantryRow>& rows);

}  // namespace sectavel::osm
