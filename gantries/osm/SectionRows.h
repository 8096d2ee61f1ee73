#pragma once

// The rows of the sections and cameras an import found: the parts its passes gathered (sections
// with their members, cameras, the road through each gantry node, the section ways, the places of
// the nodes), turned into start and end rows with their headings. No OpenStreetMap types here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gantries/osm/GantryRow.h"
#include "gantries/osm/ImportSummary.h"
#include "gantries/osm/SectionGeometry.h"

namespace sectavel::osm {

// An average-speed section (an enforcement relation) with its members by role.
struct Section {
    std::int64_t relationId = 0;
    std::optional<int> limit;                 // its maxspeed
    std::vector<std::int64_t> devices;        // device nodes, in member order
    std::optional<std::int64_t> from, to;     // the first of each
    std::vector<std::int64_t> ways;           // section ways, in member order
};

// An average-speed camera tagged on a node (the tagging in use before the relation).
struct Camera {
    std::int64_t id = 0;
    GeoPoint at;
    std::string direction;  // its direction tag as written, empty when it has none
    std::optional<int> limit;  // its maxspeed
};

// The road chosen for one gantry node, with the node's neighbours on it in the direction of
// travel (for a two-way road, in the order of the way's nodes).
struct Road {
    bool found = false;
    int rank = 0;
    int direction = 0;
    std::int64_t wayId = 0;
    std::size_t index = 0;
    std::int64_t ahead = 0, behind = 0;  // 0 when the node is at that end of the way
    bool hasAhead = false, hasBehind = false;

    // Smaller is better: higher class, one-way, a next node to take the bearing to, lower way id.
    auto order() const { return std::make_tuple(rank, direction == 0, !hasAhead, wayId, index); }
};

// A node a row may stand at without a section way to follow: a device, from or to of a
// relation, or a camera outside any relation.
struct Gantry {
    std::int64_t id = 0;
    Road road;
};

Gantry* findGantry(std::vector<Gantry>& gantries, std::int64_t id);
const Gantry* findGantry(const std::vector<Gantry>& gantries, std::int64_t id);

// A section way: its nodes (repeats in place taken out) and its direction of travel.
struct SectionWay {
    std::int64_t id = 0;
    bool found = false;
    std::vector<std::int64_t> nodes;
    int direction = 0;
    // Its limit driven in the order of its nodes and against it: maxspeed:forward or
    // maxspeed:backward, else maxspeed.
    std::optional<int> limitForward, limitBackward;
};

// The places of the nodes an import needs, by id; a node not found has no place.
class NodeLocations {
public:
    explicit NodeLocations(std::vector<std::int64_t> ids) : ids_(std::move(ids)), places_(ids_.size()) {}
    const std::vector<std::int64_t>& ids() const { return ids_; }
    // Keeps the place of a node it was asked for; others are passed over.
    void set(std::int64_t id, const GeoPoint& at) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it != ids_.end() && *it == id) places_[static_cast<std::size_t>(it - ids_.begin())] = at;
    }
    GeoPoint at(std::int64_t id) const {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        return it != ids_.end() && *it == id ? places_[static_cast<std::size_t>(it - ids_.begin())] : GeoPoint{};
    }

private:
    std::vector<std::int64_t> ids_;  // sorted
    std::vector<GeoPoint> places_;
};

// A device farther than this from its relation's section ways is not taken as one of its gantries.
inline constexpr double kDeviceReachKm = 0.15;

// What the rows are made from: the passes' findings, sorted by id (sections by relation, cameras,
// gantries and section ways by their ids), and the places of their nodes.
struct SectionParts {
    std::vector<Section> sections;
    std::vector<Camera> cameras;
    std::vector<Gantry> gantries;
    std::vector<SectionWay> sectionWays;
};

// The rows of every section and camera, appended to rows (by relation id, carriageway, start
// before end, then cameras by node id), unless outside box; the sections, carriageways and skips
// counted in summary.
void makeSectionRows(const SectionParts& parts, const NodeLocations& locations, const std::optional<BoundingBox>& box,
                     std::vector<GantryRow>& rows, ImportSummary& summary);

}  // namespace sectavel::osm
