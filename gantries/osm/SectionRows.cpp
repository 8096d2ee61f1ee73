#include "gantries/osm/SectionRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "common/Rounding.h"
#include "gantries/osm/OsmTags.h"

namespace sectavel::osm {

Gantry* findGantry(std::vector<Gantry>& gantries, std::int64_t id) {
    const auto it = std::lower_bound(gantries.begin(), gantries.end(), id,
                                     [](const Gantry& g, std::int64_t value) { return g.id < value; });
    return it != gantries.end() && it->id == id ? &*it : nullptr;
}

const Gantry* findGantry(const std::vector<Gantry>& gantries, std::int64_t id) {
    return findGantry(const_cast<std::vector<Gantry>&>(gantries), id);
}

namespace {

// The direction of the road at the gantry: towards the next node; at the last node of the way,
// from the node before it.
std::optional<double> roadBearing(const Road& road, const GeoPoint& at, const NodeLocations& locations) {
    if (road.hasAhead)
        if (auto b = bearing(at, locations.at(road.ahead))) return b;
    if (road.hasBehind)
        if (auto b = bearing(locations.at(road.behind), at)) return b;
    return std::nullopt;
}

class RowMaker {
public:
    RowMaker(std::vector<GantryRow>& rows, const std::optional<BoundingBox>& box, Notes& note)
        : rows_(rows), box_(box), note_(note) {}

    // Adds a row unless it lies outside the box or has no heading; true when added.
    bool add(GantryRow row, const std::optional<double>& heading, const std::string& what) {
        if (!heading) {
            note_(SkipReason::NoDirection, row.relationId, what + ": no direction of travel to be had");
            return false;
        }
        if (box_ && !box_->contains(row.longitude, row.latitude)) {
            note_.count(SkipReason::OutsideBox);  // asked for: counted, not named
            return false;
        }
        row.heading = wholeDegrees(*heading);
        rows_.push_back(row);
        return true;
    }

private:
    std::vector<GantryRow>& rows_;
    const std::optional<BoundingBox>& box_;
    Notes& note_;
};

std::string endName(bool start) { return start ? "start" : "end"; }

// The limit of a carriageway from the section ways it runs along, each in the sense it is driven:
// the lowest where they differ (the section is timed against one limit, and the lower one keeps
// the driver inside the others); 0 when a way on it gives none.
int carriagewayLimit(const Carriageway& c, const std::vector<const SectionWay*>& ways) {
    std::optional<int> lowest;
    std::set<std::int64_t> onIt;
    for (const Vertex& v : c.points) onIt.insert(v.id);
    for (const SectionWay* way : ways) {
        if (!onIt.contains(way->nodes.front()) || !onIt.contains(way->nodes.back())) continue;
        const auto at = [&c](std::int64_t id) {
            for (std::size_t i = 0; i < c.points.size(); ++i)
                if (c.points[i].id == id) return c.along[i];
            return 0.0;
        };
        const std::optional<int>& limit = at(way->nodes.front()) <= at(way->nodes.back()) ? way->limitForward : way->limitBackward;
        if (!limit) return 0;
        lowest = lowest ? std::min(*lowest, *limit) : *limit;
    }
    return lowest.value_or(0);
}

// The rows of a section that has section ways: a start and an end row on each carriageway.
// Returns false when no carriageway could be built.
bool sectionRowsAlongWays(const Section& section, const std::vector<const SectionWay*>& ways,
                          const NodeLocations& locations, RowMaker& rows, Notes& note, std::size_t& carriageways) {
    std::vector<WayPiece> pieces;
    for (const SectionWay* way : ways) {
        WayPiece piece{{}, way->direction != 0};
        for (const std::int64_t id : way->nodes) piece.points.push_back({id, locations.at(id)});
        if (way->direction < 0) std::reverse(piece.points.begin(), piece.points.end());
        pieces.push_back(std::move(piece));
    }
    std::vector<Chain> chains = chainSectionWays(pieces);
    if (chains.empty()) return false;
    const GeoPoint from = section.from ? locations.at(*section.from) : GeoPoint{};
    const GeoPoint to = section.to ? locations.at(*section.to) : GeoPoint{};

    // Each device belongs to the chain it lies nearest, within reach.
    std::vector<std::vector<std::pair<std::int64_t, GeoPoint>>> devicesOf(chains.size());
    for (const std::int64_t id : section.devices) {
        const GeoPoint at = locations.at(id);
        if (!at.valid()) continue;  // told by the caller
        std::size_t nearest = 0;
        double offset = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < chains.size(); ++k) {
            const double o = project(chains[k].line, at).offset;
            if (o < offset) offset = o, nearest = k;
        }
        if (offset > kDeviceReachKm) {
            note(SkipReason::DeviceOffSection, section.relationId,
                 "device node " + std::to_string(id) + " lies " + std::to_string(roundHalfUp(offset * 1000.0)) +
                     " m from the section ways; left out");
            continue;
        }
        devicesOf[nearest].push_back({id, at});
    }

    int number = 0;
    for (std::size_t k = 0; k < chains.size(); ++k) {
        Chain& chain = chains[k];
        // A two-way chain is driven both ways: first from the section's from towards its to.
        if (!chain.oneWay && from.valid() && to.valid() && project(chain.line, from).along > project(chain.line, to).along)
            chain.line = chain.line.reversed();
        std::vector<Carriageway> directions{chain.line};
        if (!chain.oneWay) directions.push_back(chain.line.reversed());
        for (const Carriageway& c : directions) {
            ++number;
            // The section's ends on this carriageway: from and to where the relation has them (the
            // earlier of the two starts it), else the ends of its ways.
            struct End {
                std::int64_t node = 0;
                GeoPoint at;
                double along = 0.0;
            };
            std::vector<End> anchors;
            for (const auto& [id, at] : {std::pair{section.from, from}, std::pair{section.to, to}}) {
                if (!at.valid()) continue;
                const Projection p = project(c, at);
                anchors.push_back({p.offset < 0.001 ? *id : 0, p.offset < 0.001 ? at : p.at, p.along});
            }
            End first{c.points.front().id, c.points.front().at, 0.0}, last{c.points.back().id, c.points.back().at, c.length()};
            std::sort(anchors.begin(), anchors.end(), [](const End& a, const End& b) { return a.along < b.along; });
            if (anchors.size() == 2) {
                first = anchors[0];
                last = anchors[1];
            } else if (anchors.size() == 1) {
                // Only one of them: the end of the carriageway it lies nearer to.
                (anchors[0].along <= c.length() / 2.0 ? first : last) = anchors[0];
            }
            // The cameras at the two ends of the section where the relation has them.
            std::vector<End> cameras;
            // A camera mapped beside the road times the cars on the carriageway: its row stands
            // on the carriageway, where the car crosses the gantry's line.
            for (const auto& [id, at] : devicesOf[k]) {
                const Projection p = project(c, at);
                cameras.push_back({id, p.offset < 0.001 ? at : p.at, p.along});
            }
            std::sort(cameras.begin(), cameras.end(), [](const End& a, const End& b) { return a.along < b.along; });
            End start = first, end = last;
            if (cameras.size() >= 2 && cameras.back().along - cameras.front().along >= 0.001) {
                start = cameras.front();
                end = cameras.back();
            } else if (!cameras.empty()) {
                // One camera: at the end it lies nearer to.
                const End& camera = cameras.front();
                if (camera.along - first.along <= last.along - camera.along) start = camera;
                else end = camera;
            }
            if (!(end.along - start.along >= 0.001)) {
                note(SkipReason::SameNode, section.relationId,
                     "carriageway " + std::to_string(number) + " starts and ends at the same place");
                continue;
            }
            const int limit = section.limit ? *section.limit : carriagewayLimit(c, ways);
            bool added = false;
            for (const bool isStart : {true, false}) {
                const End& e = isStart ? start : end;
                GantryRow row{e.node, e.at.lon(), e.at.lat(), 0, isStart ? 1 : 0, HeadingSource::SectionWay, section.relationId, number, limit};
                added = rows.add(row, headingAt(c, e.along, isStart), endName(isStart) + " of carriageway " + std::to_string(number)) || added;
            }
            if (added) ++carriageways;
        }
    }
    return true;
}

// The heading at a node without a section way to follow: along its road (turned to the section's
// direction on a two-way road), else the section's direction itself.
std::optional<double> headingAtNode(const Gantry* gantry, const GeoPoint& at, const std::optional<double>& chord,
                                    const NodeLocations& locations, HeadingSource& source) {
    const std::optional<double> along = gantry && gantry->road.found ? roadBearing(gantry->road, at, locations) : std::nullopt;
    if (along && gantry->road.direction != 0) {
        source = HeadingSource::OneWayRoad;
        return along;
    }
    if (!chord) return std::nullopt;
    if (along) {
        source = HeadingSource::TwoWayRoad;
        return angleBetween(*along, *chord) <= 90.0 ? *along : turned(*along);
    }
    source = HeadingSource::SectionEnds;
    return chord;
}

// The rows of a section without usable section ways: at its cameras at the two ends (in the
// direction from its from towards its to, else in member order), else at its from and to.
void sectionRowsAtNodes(const Section& section, const std::vector<Gantry>& gantries, const NodeLocations& locations,
                        RowMaker& rows, Notes& note, std::size_t& carriageways) {
    struct End {
        std::int64_t node = 0;
        GeoPoint at;
    };
    const auto endAt = [&locations](const std::optional<std::int64_t>& id) -> std::optional<End> {
        if (!id) return std::nullopt;
        const GeoPoint at = locations.at(*id);
        if (!at.valid()) return std::nullopt;
        return End{*id, at};
    };
    const std::optional<End> from = endAt(section.from), to = endAt(section.to);
    std::vector<End> cameras;
    for (const std::int64_t id : section.devices)
        if (const auto e = endAt(id)) cameras.push_back(*e);

    // Cameras in the order they are driven: along the line from the section's from to its to,
    // else away from its from, else towards its to, else as the relation lists them.
    const GeoPoint origin = from ? from->at : to ? to->at : GeoPoint{};
    const auto position = [&](const End& e) {
        const PlanePoint p = toPlane(e.at, origin);
        if (from && to) {
            const PlanePoint axis = toPlane(to->at, from->at);
            return p.x * axis.x + p.y * axis.y;
        }
        const double distance = std::hypot(p.x, p.y);
        return from ? distance : -distance;
    };
    if (origin.valid())
        std::stable_sort(cameras.begin(), cameras.end(), [&](const End& a, const End& b) { return position(a) < position(b); });

    std::optional<End> start = from, end = to;
    if (cameras.size() >= 2) {
        start = cameras.front();
        end = cameras.back();
    } else if (cameras.size() == 1) {
        // One camera: at the end it lies nearer to; with only a from, it ends the section, with only a to, it starts it.
        const End& camera = cameras.front();
        const auto km = [](const End& a, const End& b) { return kmBetween(a.at, b.at); };
        if (from && to) (km(camera, *from) <= km(camera, *to) ? start : end) = camera;
        else if (from) end = camera;
        else start = camera;
    }
    if (start && end && start->node == end->node) {
        note(SkipReason::SameNode, section.relationId, "it starts and ends at node " + std::to_string(start->node));
        return;
    }
    if (!start && !end) {
        note(SkipReason::NoEnds, section.relationId, "none of its device, from or to nodes is in the extract");
        return;
    }
    const std::optional<double> chord = start && end ? bearing(start->at, end->at) : std::nullopt;
    bool added = false;
    for (const bool isStart : {true, false}) {
        const std::optional<End>& e = isStart ? start : end;
        if (!e) continue;
        HeadingSource source = HeadingSource::SectionEnds;
        const std::optional<double> heading = headingAtNode(findGantry(gantries, e->node), e->at, chord, locations, source);
        GantryRow row{e->node, e->at.lon(), e->at.lat(), 0, isStart ? 1 : 0, source, section.relationId, 1, section.limit.value_or(0)};
        added = rows.add(row, heading, endName(isStart) + " at node " + std::to_string(e->node)) || added;
    }
    if (added) ++carriageways;
}

// The heading of a camera outside any relation: a one-way road decides; on a two-way road its
// direction tag picks one of the road's two directions (a compass direction is the way the camera
// faces, towards the traffic it measures); off any road, its compass direction turned round.
std::optional<double> cameraHeading(const Camera& camera, const Gantry* gantry, const NodeLocations& locations,
                                    HeadingSource& source) {
    const Road* road = gantry && gantry->road.found ? &gantry->road : nullptr;
    const std::optional<double> along = road ? roadBearing(*road, camera.at, locations) : std::nullopt;
    const CameraDirection tag = cameraDirection(camera.direction);
    if (along && road->direction != 0) {
        source = HeadingSource::OneWayRoad;
        return along;
    }
    source = HeadingSource::CameraTag;
    if (tag.alongRoad != 0) {
        if (!along) return std::nullopt;
        return tag.alongRoad > 0 ? *along : turned(*along);
    }
    if (!tag.faces) return std::nullopt;
    const double travel = turned(*tag.faces);
    if (!along) return travel;
    source = HeadingSource::TwoWayRoad;
    return angleBetween(*along, travel) <= 90.0 ? *along : turned(*along);
}

}  // namespace

void makeSectionRows(const SectionParts& parts, const NodeLocations& locations, const std::optional<BoundingBox>& box,
                     std::vector<GantryRow>& out, ImportSummary& summary) {
    Notes note(summary);
    RowMaker rows(out, box, note);
    for (const Section& section : parts.sections) {
        const std::size_t rowsBefore = out.size();
        const auto missing = [&](const std::string& what) {
            note(SkipReason::NodeMissing, section.relationId, what + " not in the extract; left out");
        };
        for (const std::int64_t id : section.devices)
            if (!locations.at(id).valid()) missing("device node " + std::to_string(id));
        if (section.from && !locations.at(*section.from).valid()) missing("from node " + std::to_string(*section.from));
        if (section.to && !locations.at(*section.to).valid()) missing("to node " + std::to_string(*section.to));
        std::vector<const SectionWay*> usable;
        for (const std::int64_t id : section.ways) {
            const auto it = std::lower_bound(parts.sectionWays.begin(), parts.sectionWays.end(), id,
                                             [](const SectionWay& w, std::int64_t value) { return w.id < value; });
            const SectionWay& way = *it;
            if (!way.found) {
                missing("section way " + std::to_string(id));
            } else if (way.nodes.size() < 2 ||
                       std::any_of(way.nodes.begin(), way.nodes.end(), [&](std::int64_t n) { return !locations.at(n).valid(); })) {
                missing("section way " + std::to_string(id) + " (or some of its nodes)");
            } else if (std::find(usable.begin(), usable.end(), &way) == usable.end()) {
                usable.push_back(&way);
            }
        }
        if (usable.empty() || !sectionRowsAlongWays(section, usable, locations, rows, note, summary.carriageways))
            sectionRowsAtNodes(section, parts.gantries, locations, rows, note, summary.carriageways);
        if (out.size() > rowsBefore) ++summary.sections;
    }
    for (const Camera& camera : parts.cameras) {
        HeadingSource source = HeadingSource::CameraTag;
        const std::optional<double> heading = cameraHeading(camera, findGantry(parts.gantries, camera.id), locations, source);
        GantryRow row{camera.id, camera.at.lon(), camera.at.lat(), 0, 1, source, 0, 1, camera.limit.value_or(0)};
        rows.add(row, heading, "camera node " + std::to_string(camera.id));
    }

}

}  // namespace sectavel::osm
