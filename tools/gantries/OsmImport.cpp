#include "tools/gantries/OsmImport.h"

#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "common/NumberText.h"
#include "common/Rounding.h"
#include "common/SpeedUnits.h"
#include "geo/Geodesic.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/entity_bits.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

namespace sectavel::osm {
namespace fs = std::filesystem;

namespace {

bool equals(const char* value, std::string_view expected) { return value != nullptr && expected == value; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- Pass 1: the sections, and the cameras outside them --------------------------------------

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
    osmium::Location at;
    std::string direction;  // its direction tag as written, empty when it has none
    std::optional<int> limit;  // its maxspeed
};

bool isAverageSpeedCamera(const osmium::TagList& tags) {
    return equals(tags["enforcement"], "average_speed") || equals(tags["speed_camera"], "average_speed");
}

std::string memberName(const osmium::RelationMember& member) {
    const char* type = member.type() == osmium::item_type::node  ? "node"
                       : member.type() == osmium::item_type::way ? "way"
                                                                 : "relation";
    return std::string(type) + " " + std::to_string(member.ref());
}

class Notes {
public:
    explicit Notes(ImportSummary& summary) : summary_(summary) {}
    void operator()(SkipReason reason, std::int64_t relation, const std::string& what) {
        count(reason);
        summary_.notes.push_back((relation != 0 ? "relation " + std::to_string(relation) + ": " : std::string()) + what);
    }

    void count(SkipReason reason) { ++summary_.skipped[static_cast<std::size_t>(reason)]; }

private:
    ImportSummary& summary_;
};

// Collects the average-speed sections with their members by role, and the cameras tagged on nodes.
class SectionCollector : public osmium::handler::Handler {
public:
    SectionCollector(ImportSummary& summary, Notes& note) : summary_(summary), note_(note) {}

    void node(const osmium::Node& node) {
        if (!isAverageSpeedCamera(node.tags()) || !node.location().valid()) return;
        // One row key per object: data that gives an id twice (a broken or merged file) keeps the first.
        if (!cameraIds_.insert(node.id()).second) {
            note_(SkipReason::Repeated, 0, "camera node " + std::to_string(node.id()) + " given twice; the first kept");
            return;
        }
        const char* direction = node.tags()["direction"];
        const char* maxspeed = node.tags()["maxspeed"];
        cameras.push_back({node.id(), node.location(), direction ? direction : "", maxspeed ? maxspeedKmh(maxspeed) : std::nullopt});
    }

    void relation(const osmium::Relation& relation) {
        const osmium::TagList& tags = relation.tags();
        if (!equals(tags["type"], "enforcement") || !equals(tags["enforcement"], "average_speed")) return;
        if (!relationIds_.insert(relation.id()).second) {
            note_(SkipReason::Repeated, relation.id(), "given twice; the first kept");
            return;
        }
        ++summary_.relations;
        Section section;
        section.relationId = relation.id();
        if (const char* maxspeed = tags["maxspeed"]) section.limit = maxspeedKmh(maxspeed);
        for (const osmium::RelationMember& member : relation.members()) {
            const std::string_view role = member.role();
            if (member.type() == osmium::item_type::node) memberNodes.push_back(member.ref());
            if (role == "device" || role == "from" || role == "to") {
                if (member.type() != osmium::item_type::node) {
                    note_(SkipReason::EndNotANode, relation.id(),
                          std::string(role) + " member " + memberName(member) + " is not a node; left out");
                    continue;
                }
                if (role == "device") section.devices.push_back(member.ref());
                else if (role == "from") { if (!section.from) section.from = member.ref(); }
                else if (!section.to) section.to = member.ref();
            } else if (role == "section") {
                if (member.type() != osmium::item_type::way) {
                    note_(SkipReason::EndNotANode, relation.id(),
                          "section member " + memberName(member) + " is not a way; left out");
                    continue;
                }
                section.ways.push_back(member.ref());
            }
        }
        if (section.devices.empty() && !section.from && !section.to && section.ways.empty()) {
            note_(SkipReason::NoEnds, relation.id(), "no device, from or to node and no section way");
            return;
        }
        sections.push_back(std::move(section));
    }

    std::vector<Section> sections;
    std::vector<Camera> cameras;
    std::vector<std::int64_t> memberNodes;  // nodes of every average-speed relation, in any role

private:
    ImportSummary& summary_;
    Notes& note_;
    std::set<std::int64_t> relationIds_, cameraIds_;
};

// ---- Pass 2: the section ways, and the roads through the gantries -----------------------------

// Roads a car drives on, best first: where a gantry node lies on several (a junction, a slip
// road leaving at the gantry), the carriageway of the highest class carries it. Anything else
// (paths, tracks, platforms, roads under construction) is not a road here.
int roadRank(std::string_view highway) {
    static constexpr std::array<std::pair<std::string_view, int>, 16> kRanks{{
        {"motorway", 0},      {"trunk", 1},          {"primary", 2},        {"secondary", 3},
        {"tertiary", 4},      {"unclassified", 5},   {"residential", 5},    {"road", 5},
        {"motorway_link", 6}, {"trunk_link", 6},     {"primary_link", 7},   {"secondary_link", 7},
        {"tertiary_link", 7}, {"living_street", 8},  {"service", 9},        {"busway", 9},
    }};
    for (const auto& [name, rank] : kRanks)
        if (name == highway) return rank;
    return -1;
}

// +1 one-way in the order of the way's nodes, -1 one-way against it, 0 both ways. A motorway
// and a roundabout are one-way unless tagged otherwise.
int travelDirection(const osmium::TagList& tags, std::string_view highway) {
    if (const char* oneway = tags["oneway"]) {
        const std::string_view value = oneway;
        if (value == "yes" || value == "true" || value == "1") return 1;
        if (value == "-1" || value == "reverse") return -1;
        return 0;  // "no", and roads whose direction changes ("reversible", "alternating")
    }
    const char* junction = tags["junction"];
    if (highway == "motorway" || equals(junction, "roundabout") || equals(junction, "circular")) return 1;
    return 0;
}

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

Gantry* findGantry(std::vector<Gantry>& gantries, std::int64_t id) {
    const auto it = std::lower_bound(gantries.begin(), gantries.end(), id,
                                     [](const Gantry& g, std::int64_t value) { return g.id < value; });
    return it != gantries.end() && it->id == id ? &*it : nullptr;
}

const Gantry* findGantry(const std::vector<Gantry>& gantries, std::int64_t id) {
    return findGantry(const_cast<std::vector<Gantry>&>(gantries), id);
}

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

class WayReader : public osmium::handler::Handler {
public:
    WayReader(std::vector<Gantry>& gantries, std::vector<SectionWay>& sectionWays)
        : gantries_(gantries), sectionWays_(sectionWays) {}

    void way(const osmium::Way& way) {
        const char* highway = way.tags()["highway"];
        const osmium::WayNodeList& nodes = way.nodes();
        const auto it = std::lower_bound(sectionWays_.begin(), sectionWays_.end(), way.id(),
                                         [](const SectionWay& w, std::int64_t value) { return w.id < value; });
        if (it != sectionWays_.end() && it->id == way.id() && !it->found) {
            it->found = true;
            it->direction = travelDirection(way.tags(), highway ? highway : "");
            const auto limit = [&way](const char* key) {
                const char* value = way.tags()[key];
                return value ? maxspeedKmh(value) : std::nullopt;
            };
            const std::optional<int> both = limit("maxspeed");
            it->limitForward = way.tags()["maxspeed:forward"] ? limit("maxspeed:forward") : both;
            it->limitBackward = way.tags()["maxspeed:backward"] ? limit("maxspeed:backward") : both;
            for (const osmium::NodeRef& node : nodes)
                if (it->nodes.empty() || it->nodes.back() != node.ref()) it->nodes.push_back(node.ref());
        }
        if (!highway) return;
        const int rank = roadRank(highway);
        if (rank < 0) return;
        int direction = 0;
        bool directionKnown = false;
        // A node repeated in place is one point of the road: each run of it is looked at once,
        // at its first index (the one a road's order prefers), so that the work stays linear.
        for (std::size_t i = 0, runEnd = 0; i < nodes.size(); i = runEnd) {
            runEnd = i + 1;
            while (runEnd < nodes.size() && nodes[runEnd].ref() == nodes[i].ref()) ++runEnd;
            Gantry* gantry = findGantry(gantries_, nodes[i].ref());
            if (!gantry) continue;
            if (!directionKnown) {
                direction = travelDirection(way.tags(), highway);
                directionKnown = true;
            }
            Road road;
            road.found = true;
            road.rank = rank;
            road.direction = direction;
            road.wayId = way.id();
            road.index = i;
            // Neighbours in the way's order, passing over the node's repeats.
            const std::size_t next = runEnd, previous = i;
            const bool hasNext = next < nodes.size(), hasPrevious = previous > 0;
            const std::int64_t nextId = hasNext ? nodes[next].ref() : 0;
            const std::int64_t previousId = hasPrevious ? nodes[previous - 1].ref() : 0;
            if (direction < 0) {
                road.hasAhead = hasPrevious, road.ahead = previousId;
                road.hasBehind = hasNext, road.behind = nextId;
            } else {
                road.hasAhead = hasNext, road.ahead = nextId;
                road.hasBehind = hasPrevious, road.behind = previousId;
            }
            if (!gantry->road.found || road.order() < gantry->road.order()) gantry->road = road;
        }
    }

private:
    std::vector<Gantry>& gantries_;
    std::vector<SectionWay>& sectionWays_;
};

// ---- Pass 3: the locations ---------------------------------------------------------------------

class LocationFinder : public osmium::handler::Handler {
public:
    explicit LocationFinder(std::vector<std::int64_t> ids) : ids_(std::move(ids)), locations_(ids_.size()) {}

    void node(const osmium::Node& node) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), node.id());
        if (it != ids_.end() && *it == node.id()) locations_[static_cast<std::size_t>(it - ids_.begin())] = node.location();
    }

    osmium::Location at(std::int64_t id) const {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        return it != ids_.end() && *it == id ? locations_[static_cast<std::size_t>(it - ids_.begin())] : osmium::Location{};
    }

private:
    std::vector<std::int64_t> ids_;
    std::vector<osmium::Location> locations_;
};

// ---- Bearings ---------------------------------------------------------------------------------

// Forward azimuth from a to b on WGS84; nothing when either is unknown or they coincide.
std::optional<double> bearing(const osmium::Location& a, const osmium::Location& b) {
    if (!a.valid() || !b.valid()) return std::nullopt;
    double dist = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(a.lat(), a.lon(), b.lat(), b.lon(), dist, faz, baz);
    if (!(dist > 0.0)) return std::nullopt;
    return faz;
}

// Angle between two directions, 0..180.
double angleBetween(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

double turned(double azimuth) { return std::fmod(azimuth + 180.0, 360.0); }

int wholeDegrees(double azimuth) {
    const std::int64_t degrees = roundHalfUp(azimuth) % 360;
    return static_cast<int>(degrees < 0 ? degrees + 360 : degrees);
}

// The direction of the road at the gantry: towards the next node; at the last node of the way,
// from the node before it.
std::optional<double> roadBearing(const Road& road, const osmium::Location& at, const LocationFinder& locations) {
    if (road.hasAhead)
        if (auto b = bearing(at, locations.at(road.ahead))) return b;
    if (road.hasBehind)
        if (auto b = bearing(locations.at(road.behind), at)) return b;
    return std::nullopt;
}

// ---- Carriageways along section ways ----------------------------------------------------------

// Kilometres on a small flat piece of the earth: enough to tell which point of a road lies
// nearest and in which order points come along it.
constexpr double kKmPerDegree = 111.195;

struct PlanePoint {
    double x = 0.0, y = 0.0;
};

PlanePoint toPlane(const osmium::Location& p, const osmium::Location& origin) {
    const double c = std::cos(origin.lat() * 3.14159265358979323846 / 180.0);
    return {(p.lon() - origin.lon()) * c * kKmPerDegree, (p.lat() - origin.lat()) * kKmPerDegree};
}

struct Vertex {
    std::int64_t id = 0;
    osmium::Location at;
};

// One direction of travel along a section: its points in the order they are driven.
struct Carriageway {
    std::vector<Vertex> points;
    std::vector<double> along;  // km from the first point

    void measure() {
        along.assign(points.size(), 0.0);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const PlanePoint b = toPlane(points[i].at, points[i - 1].at);
            along[i] = along[i - 1] + std::hypot(b.x, b.y);
        }
    }
    double length() const { return along.empty() ? 0.0 : along.back(); }
    Carriageway reversed() const {
        Carriageway r;
        r.points.assign(points.rbegin(), points.rend());
        r.measure();
        return r;
    }
};

// Where a point comes nearest to a carriageway.
struct Projection {
    double along = 0.0;   // km from the carriageway's first point
    double offset = 0.0;  // km from the carriageway
    osmium::Location at;  // the nearest point of the carriageway
};

Projection project(const Carriageway& c, const osmium::Location& p) {
    Projection best;
    best.offset = std::numeric_limits<double>::infinity();
    if (c.points.size() == 1) return {0.0, std::hypot(toPlane(p, c.points[0].at).x, toPlane(p, c.points[0].at).y), c.points[0].at};
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
        const osmium::Location& a = c.points[i].at;
        const PlanePoint b = toPlane(c.points[i + 1].at, a), q = toPlane(p, a);
        const double length2 = b.x * b.x + b.y * b.y;
        const double t = length2 > 0.0 ? std::clamp((q.x * b.x + q.y * b.y) / length2, 0.0, 1.0) : 0.0;
        const double offset = std::hypot(q.x - t * b.x, q.y - t * b.y);
        if (offset < best.offset) {
            best.offset = offset;
            best.along = c.along[i] + t * (c.along[i + 1] - c.along[i]);
            const osmium::Location& e = c.points[i + 1].at;
            best.at = osmium::Location(a.lon() + t * (e.lon() - a.lon()), a.lat() + t * (e.lat() - a.lat()));
        }
    }
    return best;
}

// The direction of travel at a point of the carriageway: a start takes the piece that leaves the
// point, an end the piece that reaches it.
std::optional<double> headingAt(const Carriageway& c, double along, bool start) {
    std::optional<double> last;
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
        if (!(c.along[i + 1] > c.along[i])) continue;
        const auto b = bearing(c.points[i].at, c.points[i + 1].at);
        if (!b) continue;
        if (start ? along < c.along[i + 1] : along <= c.along[i + 1]) return b;
        last = b;
    }
    return last;
}

// A chain of section ways joined end to end, in the order the way(s) run; one-way when any of
// its ways is (then in its direction of travel).
struct Chain {
    Carriageway line;
    bool oneWay = false;
};

// Joins the section ways into chains: a way goes on from a chain's last node (or leads into its
// first), turned round when it is two-way and meets the chain the other way about, but never
// where the join would turn back on itself (the two carriageways of a road meeting at a node).
std::vector<Chain> chainSectionWays(const std::vector<const SectionWay*>& ways, const LocationFinder& locations) {
    struct Piece {
        std::vector<Vertex> points;
        bool oneWay;
    };
    std::vector<Piece> pieces;
    for (const SectionWay* way : ways) {
        Piece piece{{}, way->direction != 0};
        for (const std::int64_t id : way->nodes) piece.points.push_back({id, locations.at(id)});
        if (way->direction < 0) std::reverse(piece.points.begin(), piece.points.end());
        pieces.push_back(std::move(piece));
    }
    const auto turnsBack = [](const std::vector<Vertex>& into, const std::vector<Vertex>& onward) {
        // into ends where onward starts
        if (into.size() < 2 || onward.size() < 2) return false;
        const auto a = bearing(into[into.size() - 2].at, into.back().at), b = bearing(onward[0].at, onward[1].at);
        return a && b && angleBetween(*a, *b) > 120.0;
    };
    const auto reversedPoints = [](std::vector<Vertex> p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    std::vector<Chain> chains;
    std::vector<bool> used(pieces.size(), false);
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        used[first] = true;
        std::vector<Vertex> line = pieces[first].points;
        bool oneWay = pieces[first].oneWay;
        for (bool joined = true; joined;) {
            joined = false;
            for (std::size_t j = 0; j < pieces.size() && !joined; ++j) {
                if (used[j]) continue;
                const Piece& piece = pieces[j];
                // The ways that may follow, as driven: the piece itself, and turned round if two-way
                // (a two-way chain may also be turned round to meet a one-way piece).
                std::vector<std::pair<std::vector<Vertex>, bool>> forms{{piece.points, false}};
                if (!piece.oneWay) forms.push_back({reversedPoints(piece.points), false});
                if (!oneWay) forms.push_back({piece.points, true});
                for (const auto& [points, turnChain] : forms) {
                    std::vector<Vertex> base = turnChain ? reversedPoints(line) : line;
                    if (base.back().id == points.front().id && !turnsBack(base, points)) {
                        base.insert(base.end(), points.begin() + 1, points.end());
                    } else if (points.back().id == base.front().id && !turnsBack(points, base)) {
                        std::vector<Vertex> joinedLine = points;
                        joinedLine.insert(joinedLine.end(), base.begin() + 1, base.end());
                        base = std::move(joinedLine);
                    } else {
                        continue;
                    }
                    line = std::move(base);
                    oneWay = oneWay || piece.oneWay;
                    used[j] = joined = true;
                    break;
                }
            }
        }
        Chain chain;
        chain.line.points = std::move(line);
        chain.line.measure();
        chain.oneWay = oneWay;
        chains.push_back(std::move(chain));
    }
    return chains;
}

// ---- Headings of cameras outside relations ------------------------------------------------------

// The direction tag of a camera: degrees or a compass point (N, NNE, ... NNW), the way the camera
// faces; or forward/backward, along the road in the order of its nodes.
struct CameraDirection {
    std::optional<double> faces;
    int alongRoad = 0;  // +1 forward, -1 backward
};

CameraDirection cameraDirection(std::string_view text) {
    CameraDirection d;
    const std::string value = asciiLower(text);
    if (value == "forward") d.alongRoad = 1;
    else if (value == "backward") d.alongRoad = -1;
    else if (const auto degrees = parseReal(value); degrees && *degrees >= 0.0 && *degrees <= 360.0) d.faces = std::fmod(*degrees, 360.0);
    else {
        static constexpr std::array<std::string_view, 16> kPoints{"n", "nne", "ne", "ene", "e", "ese", "se", "sse",
                                                                  "s", "ssw", "sw", "wsw", "w", "wnw", "nw", "nnw"};
        for (std::size_t i = 0; i < kPoints.size(); ++i)
            if (value == kPoints[i]) d.faces = 22.5 * static_cast<double>(i);
    }
    return d;
}

// ---- Reading ----------------------------------------------------------------------------------

// The format of OpenStreetMap data from its first bytes: compressed, XML or PBF; empty when none.
std::string formatOf(std::string_view bytes) {
    bytes = bytes.substr(0, 64);
    if (bytes.starts_with("BZh")) return "osm.bz2";
    if (bytes.starts_with("\x1f\x8b")) return "osm.gz";
    if (bytes.find("OSMHeader") != std::string_view::npos) return "pbf";
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') return "osm";
    return "";
}

// The extract's format from its first bytes (a compressed file, XML, PBF), else from its name.
osmium::io::File extractFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw OsmReadError(path.string() + ": no such file");
    if (fs::is_directory(status)) throw OsmReadError(path.string() + ": a folder, not an extract");
    if (!fs::is_regular_file(status))
        throw OsmReadError(path.string() +
                           ": not a regular file (a device or a pipe): the extract is read several times, "
                           "so it must be a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OsmReadError(path.string() + ": cannot be read");
    std::array<char, 64> head{};
    in.read(head.data(), head.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) throw OsmReadError(path.string() + ": the file is empty");
    const std::string_view bytes(head.data(), n);

    // Always an absolute path: the reader would fetch names that look like URLs from the network.
    const std::string name = fs::absolute(path).string();
    const std::string format = formatOf(bytes);
    osmium::io::File file = format.empty() ? osmium::io::File(name) : osmium::io::File(name, format);
    if (file.format() == osmium::io::file_format::unknown)
        throw OsmReadError(path.string() + ": not an OpenStreetMap file (.osm, .osm.bz2, .osm.gz or .osm.pbf)");
    return file;
}

// Where the import's three passes read. An extract is read again at each pass, so that memory
// stays flat in its size; data already in memory (an Overpass answer, which the update caps) is
// parsed once and each pass goes over the parsed objects.
class ExtractPasses {
public:
    ExtractPasses(osmium::io::File file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    template <typename Handler>
    void read(osmium::osm_entity_bits::type entities, Handler& handler) const {
        try {
            osmium::io::Reader reader{file_, entities, osmium::io::read_meta::no};
            osmium::apply(reader, handler);
            reader.close();
        } catch (const OsmReadError&) {
            throw;
        } catch (const std::exception& e) {
            throw OsmReadError(name_ + ": " + e.what());
        }
    }

private:
    osmium::io::File file_;
    std::string name_;
};

class ParsedPasses {
public:
    ParsedPasses(const osmium::io::File& file, std::string name) : name_(std::move(name)) {
        try {
            objects_ = osmium::io::read_file(file, osmium::osm_entity_bits::nwr, osmium::io::read_meta::no);
        } catch (const std::exception& e) {
            throw OsmReadError(name_ + ": " + e.what());
        }
    }
    const std::string& name() const { return name_; }

    // Each handler looks only at the kinds of object its pass is for.
    template <typename Handler>
    void read(osmium::osm_entity_bits::type, Handler& handler) const {
        osmium::apply(objects_.begin(), objects_.end(), handler);
    }

private:
    std::string name_;
    osmium::memory::Buffer objects_;
};

std::string fixed6(double value) {
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
}

// ---- The rows -----------------------------------------------------------------------------------

class RowMaker {
public:
    RowMaker(ImportResult& result, const ImportOptions& options, Notes& note)
        : result_(result), options_(options), note_(note) {}

    // Adds a row unless it lies outside the box or has no heading; true when added.
    bool add(GantryRow row, const std::optional<double>& heading, const std::string& what) {
        if (!heading) {
            note_(SkipReason::NoDirection, row.relationId, what + ": no direction of travel to be had");
            return false;
        }
        if (options_.bbox && !options_.bbox->contains(row.longitude, row.latitude)) {
            note_.count(SkipReason::OutsideBox);  // asked for: counted, not named
            return false;
        }
        row.heading = wholeDegrees(*heading);
        result_.rows.push_back(row);
        return true;
    }

private:
    ImportResult& result_;
    const ImportOptions& options_;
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
                          const LocationFinder& locations, RowMaker& rows, Notes& note, std::size_t& carriageways) {
    std::vector<Chain> chains = chainSectionWays(ways, locations);
    if (chains.empty()) return false;
    const osmium::Location from = section.from ? locations.at(*section.from) : osmium::Location{};
    const osmium::Location to = section.to ? locations.at(*section.to) : osmium::Location{};

    // Each device belongs to the chain it lies nearest, within reach.
    std::vector<std::vector<std::pair<std::int64_t, osmium::Location>>> devicesOf(chains.size());
    for (const std::int64_t id : section.devices) {
        const osmium::Location at = locations.at(id);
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
                osmium::Location at;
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
std::optional<double> headingAtNode(const Gantry* gantry, const osmium::Location& at, const std::optional<double>& chord,
                                    const LocationFinder& locations, HeadingSource& source) {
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
void sectionRowsAtNodes(const Section& section, const std::vector<Gantry>& gantries, const LocationFinder& locations,
                        RowMaker& rows, Notes& note, std::size_t& carriageways) {
    struct End {
        std::int64_t node = 0;
        osmium::Location at;
    };
    const auto endAt = [&locations](const std::optional<std::int64_t>& id) -> std::optional<End> {
        if (!id) return std::nullopt;
        const osmium::Location at = locations.at(*id);
        if (!at.valid()) return std::nullopt;
        return End{*id, at};
    };
    const std::optional<End> from = endAt(section.from), to = endAt(section.to);
    std::vector<End> cameras;
    for (const std::int64_t id : section.devices)
        if (const auto e = endAt(id)) cameras.push_back(*e);

    // Cameras in the order they are driven: along the line from the section's from to its to,
    // else away from its from, else towards its to, else as the relation lists them.
    const osmium::Location origin = from ? from->at : to ? to->at : osmium::Location{};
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
        const auto km = [](const End& a, const End& b) { const PlanePoint p = toPlane(a.at, b.at); return std::hypot(p.x, p.y); };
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
std::optional<double> cameraHeading(const Camera& camera, const Gantry* gantry, const LocationFinder& locations,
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

template <typename Passes>
ImportResult importFrom(const Passes& passes, const ImportOptions& options) {
    ImportResult result;
    ImportSummary& summary = result.summary;
    Notes note(summary);

    // Pass 1: the sections, and the cameras tagged on nodes.
    SectionCollector collector(summary, note);
    passes.read(osmium::osm_entity_bits::node | osmium::osm_entity_bits::relation, collector);
    std::vector<Section> sections = std::move(collector.sections);
    std::sort(sections.begin(), sections.end(),
              [](const Section& a, const Section& b) { return a.relationId < b.relationId; });
    std::vector<std::int64_t>& members = collector.memberNodes;
    std::sort(members.begin(), members.end());
    std::vector<Camera> cameras;
    for (Camera& camera : collector.cameras)
        if (!std::binary_search(members.begin(), members.end(), camera.id)) cameras.push_back(std::move(camera));
    std::sort(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.id < b.id; });
    cameras.erase(std::unique(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.id == b.id; }),
                  cameras.end());
    summary.cameras = cameras.size();
    if (sections.empty() && cameras.empty()) return result;

    // The nodes a row may stand at, and the section ways.
    std::vector<Gantry> gantries;
    std::vector<SectionWay> sectionWays;
    for (const Section& s : sections) {
        for (const std::int64_t id : s.devices) gantries.push_back({id, {}});
        if (s.from) gantries.push_back({*s.from, {}});
        if (s.to) gantries.push_back({*s.to, {}});
        for (const std::int64_t id : s.ways) sectionWays.push_back({id, false, {}, 0, {}, {}});
    }
    for (const Camera& c : cameras) gantries.push_back({c.id, {}});
    std::sort(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id < b.id; });
    gantries.erase(std::unique(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id == b.id; }),
                   gantries.end());
    std::sort(sectionWays.begin(), sectionWays.end(), [](const SectionWay& a, const SectionWay& b) { return a.id < b.id; });
    sectionWays.erase(std::unique(sectionWays.begin(), sectionWays.end(),
                                  [](const SectionWay& a, const SectionWay& b) { return a.id == b.id; }),
                      sectionWays.end());

    // Pass 2: the section ways, and the road through each gantry node.
    WayReader ways(gantries, sectionWays);
    passes.read(osmium::osm_entity_bits::way, ways);

    // Pass 3: the locations of the gantries, of their neighbours on the road and of the section ways' nodes.
    std::vector<std::int64_t> wanted;
    for (const Gantry& g : gantries) {
        wanted.push_back(g.id);
        if (g.road.hasAhead) wanted.push_back(g.road.ahead);
        if (g.road.hasBehind) wanted.push_back(g.road.behind);
    }
    for (const SectionWay& w : sectionWays) wanted.insert(wanted.end(), w.nodes.begin(), w.nodes.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    LocationFinder locations(std::move(wanted));
    passes.read(osmium::osm_entity_bits::node, locations);

    RowMaker rows(result, options, note);
    for (const Section& section : sections) {
        const std::size_t rowsBefore = result.rows.size();
        const auto missing = [&](const std::string& what) {
            note(SkipReason::NodeMissing, section.relationId, what + " not in the extract; left out");
        };
        for (const std::int64_t id : section.devices)
            if (!locations.at(id).valid()) missing("device node " + std::to_string(id));
        if (section.from && !locations.at(*section.from).valid()) missing("from node " + std::to_string(*section.from));
        if (section.to && !locations.at(*section.to).valid()) missing("to node " + std::to_string(*section.to));
        std::vector<const SectionWay*> usable;
        for (const std::int64_t id : section.ways) {
            const auto it = std::lower_bound(sectionWays.begin(), sectionWays.end(), id,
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
            sectionRowsAtNodes(section, gantries, locations, rows, note, summary.carriageways);
        if (result.rows.size() > rowsBefore) ++summary.sections;
    }
    for (const Camera& camera : cameras) {
        HeadingSource source = HeadingSource::CameraTag;
        const std::optional<double> heading = cameraHeading(camera, findGantry(gantries, camera.id), locations, source);
        GantryRow row{camera.id, camera.at.lon(), camera.at.lat(), 0, 1, source, 0, 1, camera.limit.value_or(0)};
        rows.add(row, heading, "camera node " + std::to_string(camera.id));
    }

    summary.folded = foldNearbyRows(result.rows);
    for (const GantryRow& row : result.rows) {
        ++(row.kind != 0 ? summary.startRows : summary.endRows);
        switch (row.source) {
        case HeadingSource::OneWayRoad: ++summary.headingsFromOneWayRoads; break;
        case HeadingSource::TwoWayRoad: ++summary.headingsFromTwoWayRoads; break;
        case HeadingSource::SectionEnds: ++summary.headingsFromSectionEnds; break;
        case HeadingSource::SectionWay: ++summary.headingsFromSectionWays; break;
        case HeadingSource::CameraTag: ++summary.headingsFromCameraTags; break;
        }
    }
    return result;
}

}  // namespace

// ---- Public -----------------------------------------------------------------------------------

std::optional<BoundingBox> parseBoundingBox(std::string_view text) {
    double values[4];
    std::size_t count = 0;
    while (count < 4) {
        const std::size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        const auto value = parseReal(field);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (count == 4) return std::nullopt;  // a fifth field
    }
    if (count != 4) return std::nullopt;
    const BoundingBox box{values[0], values[1], values[2], values[3]};
    if (box.west < -180.0 || box.east > 180.0 || box.south < -90.0 || box.north > 90.0) return std::nullopt;
    if (!(box.west < box.east) || !(box.south < box.north)) return std::nullopt;
    return box;
}

std::string_view skipReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::NoEnds: return "relation with no device, from or to node and no section way to place a row at";
    case SkipReason::EndNotANode: return "member whose type does not fit its role (a device, from or to that is not a node, a section that is not a way)";
    case SkipReason::SameNode: return "section or carriageway that starts and ends at the same place";
    case SkipReason::NodeMissing: return "member not in the extract (deleted, or cut off at its border)";
    case SkipReason::NoDirection: return "row without a direction of travel to be had";
    case SkipReason::OutsideBox: return "row outside --bbox";
    case SkipReason::DeviceOffSection: return "device far from its section ways";
    case SkipReason::Repeated: return "relation or camera given twice in the data (the first kept)";
    }
    return "";
}

std::string GantryRow::text() const {
    std::string text = fixed6(longitude) + ";" + fixed6(latitude) + ";" + std::to_string(heading) + ";" + std::to_string(kind);
    if (limitKmh > 0) text += ";" + std::to_string(limitKmh);
    return text;
}

std::optional<int> maxspeedKmh(std::string_view value) {
    const std::size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    value = value.substr(first, last - first + 1);
    std::size_t digits = 0;
    while (digits < value.size() && ((value[digits] >= '0' && value[digits] <= '9') || value[digits] == '.')) ++digits;
    if (digits == 0 || value[0] == '.') return std::nullopt;
    const auto number = parseReal(value.substr(0, digits));
    std::string_view unit = value.substr(digits);
    while (unit.starts_with(' ')) unit.remove_prefix(1);
    double factor = 0.0;
    if (unit.empty() || unit == "km/h" || unit == "kmh" || unit == "kph") factor = 1.0;
    else if (unit == "mph") factor = 1.609344;
    else if (unit == "knots") factor = kKnotsToKmh;
    if (!number || factor == 0.0) return std::nullopt;
    const std::int64_t kmh = roundHalfUp(*number * factor);
    if (kmh <= 0 || kmh > 500) return std::nullopt;
    return static_cast<int>(kmh);
}

std::string GantryRow::key() const {
    if (relationId == 0) return std::string(kRowKeyPrefix) + "node-" + std::to_string(nodeId);
    std::string key = kRowKeyPrefix + std::to_string(relationId) + (kind != 0 ? "-start" : "-end");
    if (carriageway > 1) key += "-" + std::to_string(carriageway);
    return key;
}

ImportResult importGantries(const fs::path& extract, const ImportOptions& options) {
    return importFrom(ExtractPasses(extractFile(extract), extract.string()), options);
}

ImportResult importGantriesFromMemory(std::string_view data, const ImportOptions& options) {
    const std::string format = formatOf(data);
    if (format.empty()) throw OsmReadError("the data is not OpenStreetMap data (XML or PBF)");
    return importFrom(ParsedPasses(osmium::io::File(data.data(), data.size(), format), "the data"), options);
}

ImportResult importGantriesFromXml(std::string_view xml, const std::string& name, const ImportOptions& options) {
    if (xml.empty()) throw OsmReadError(name + ": empty");
    return importFrom(ParsedPasses(osmium::io::File(xml.data(), xml.size(), "xml"), name), options);
}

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

std::string summaryText(const ImportSummary& s) {
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("Relations read: " + std::to_string(s.relations) +
         " average-speed sections (type=enforcement, enforcement=average_speed), " + std::to_string(s.sections) + " used, " +
         std::to_string(s.carriageways) + " carriageways");
    line("Cameras tagged on nodes outside any section: " + std::to_string(s.cameras));
    line("Rows: " + std::to_string(s.startRows + s.endRows) + " (" + std::to_string(s.startRows) + " start, " +
         std::to_string(s.endRows) + " end)");
    line("Headings: " + std::to_string(s.headingsFromSectionWays) + " along the section ways, " +
         std::to_string(s.headingsFromOneWayRoads) + " along one-way roads, " + std::to_string(s.headingsFromTwoWayRoads) +
         " along two-way roads in the section's (or camera's) direction, " + std::to_string(s.headingsFromSectionEnds) +
         " from the section's start to its end (node on no road), " + std::to_string(s.headingsFromCameraTags) +
         " from a camera's direction tag");
    if (s.folded > 0)
        line("Folded: " + std::to_string(s.folded) +
             " (a row within 400 m of a start row, or of an earlier end row, of the same direction)");
    for (std::size_t i = 0; i < kSkipReasonCount; ++i)
        if (s.skipped[i] > 0)
            line("Skipped: " + std::to_string(s.skipped[i]) + " (" + std::string(skipReasonText(static_cast<SkipReason>(i))) + ")");
    line(kDataCredit);
    return out;
}

SettingsUpdate writeGantryRows(const fs::path& settingsFile, const std::vector<GantryRow>& rows) {
    static const std::string kSection = settings::positions::kSection;
    SettingsFile ini = SettingsFile::open(settingsFile);
    const auto current = ini.entries(kSection);
    SettingsUpdate update;
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const auto& entry : current) {
        if (isImportedRowKey(entry.first)) {
            ++update.removed;
        } else {
            wanted.push_back(entry);
            ++update.kept;
        }
    }
    for (const GantryRow& row : rows) wanted.emplace_back(row.key(), row.text());
    update.added = rows.size();
    if (wanted == current) return update;

    SettingsFile::Batch batch(ini);
    if (update.removed == 0) {
        // Nothing to take out: the new rows go after the user's entries, the rest of the file untouched.
        for (const GantryRow& row : rows) ini.writeString(kSection, row.key(), row.text());
    } else {
        // Earlier rows to take out: the section is written anew, the user's entries first in their
        // order. Keys compare without regard to case and a write replaces every entry of its key,
        // so a key that repeats an earlier one gets a new one and its row is kept.
        ini.eraseSection(kSection);
        std::set<std::string> used;
        for (const auto& entry : wanted) used.insert(asciiLower(entry.first));
        std::set<std::string> written;
        for (auto [key, value] : wanted) {
            if (written.contains(asciiLower(key))) {
                std::string fresh;
                for (int n = 2;; ++n) {
                    fresh = key + "-" + std::to_string(n);
                    if (!used.contains(asciiLower(fresh))) break;
                }
                used.insert(asciiLower(fresh));
                key = fresh;
                ++update.renamed;
            }
            written.insert(asciiLower(key));
            ini.writeString(kSection, key, value);
        }
    }
    batch.commit();
    update.written = true;
    return update;
}

}  // namespace sectavel::osm
