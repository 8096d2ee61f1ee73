#pragma once

// What an import found and left out, counted and named, and the summary told to the user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel::osm {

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
    UnreadablePlace,  // node: a lat or lon that is not a number, or out of range
};
inline constexpr std::size_t kSkipReasonCount = 9;
std::string_view skipReasonText(SkipReason reason);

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

// The summary for the user, several lines, ending with the data credit.
std::string summaryText(const ImportSummary& summary);

inline constexpr const char* kDataCredit =
    "Gantry data © OpenStreetMap contributors, available under the Open Database License (ODbL): "
    "https://www.openstreetmap.org/copyright";

// Counts a skip, and names it in the notes with the relation it belongs to (0: none).
class Notes {
public:
    explicit Notes(ImportSummary& summary) : summary_(summary) {}
    void operator()(SkipReason reason, std::int64_t relation, const std::string& what);
    void count(SkipReason reason) { ++summary_.skipped[static_cast<std::size_t>(reason)]; }

private:
    ImportSummary& summary_;
};

}  // namespace sectavel::osm
