#include "tools/gantries/OsmImport.h"

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "common/NumberText.h"
#include "common/Rounding.h"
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

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool equals(const char* value, std::string_view expected) { return value != nullptr && expected == value; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- The sections: pass 1 over the relations ------------------------------------------------

struct Section {
    std::int64_t relationId = 0;
    std::int64_t from = 0;  // node where the section starts
    std::int64_t to = 0;    // node where it ends
};

// Collects the average-speed sections. The start is the member with role "from", the end the
// member with role "to" (the first of each); where one is missing, the first or the last
// "device" member in relation order stands in for it.
class SectionCollector : public osmium::handler::Handler {
public:
    explicit SectionCollector(ImportSummary& summary) : summary_(summary) {}

    void relation(const osmium::Relation& relation) {
        const osmium::TagList& tags = relation.tags();
        if (!equals(tags["type"], "enforcement") || !equals(tags["enforcement"], "average_speed")) return;
        ++summary_.relations;

        const osmium::RelationMember *from = nullptr, *to = nullptr, *firstDevice = nullptr, *lastDevice = nullptr;
        for (const osmium::RelationMember& member : relation.members()) {
            const std::string_view role = member.role();
            if (role == "from") {
                if (!from) from = &member;
            } else if (role == "to") {
                if (!to) to = &member;
            } else if (role == "device") {
                if (!firstDevice) firstDevice = &member;
                lastDevice = &member;
            }
        }
        const osmium::RelationMember* start = from ? from : firstDevice;
        const osmium::RelationMember* end = to ? to : lastDevice;
        if (!start || !end) return skip(SkipReason::NoEnds);
        if (start->type() != osmium::item_type::node || end->type() != osmium::item_type::node)
            return skip(SkipReason::EndNotANode);
        if (start->ref() == end->ref()) return skip(SkipReason::SameNode);
        sections.push_back({relation.id(), start->ref(), end->ref()});
    }

    std::vector<Section> sections;

private:
    void skip(SkipReason reason) { ++summary_.skipped[static_cast<std::size_t>(reason)]; }
    ImportSummary& summary_;
};

// ---- The roads through the gantries: pass 2 over the ways -----------------------------------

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

struct Gantry {
    std::int64_t id = 0;
    bool starts = false;         // starts at least one section
    std::size_t section = kNone; // the section giving the direction on two-way roads: one it starts
                                 // (lowest relation id), else one it ends
    bool sectionStarts = false;
    Road road;
};

Gantry* findGantry(std::vector<Gantry>& gantries, std::int64_t id) {
    const auto it = std::lower_bound(gantries.begin(), gantries.end(), id,
                                     [](const Gantry& g, std::int64_t value) { return g.id < value; });
    return it != gantries.end() && it->id == id ? &*it : nullptr;
}

class RoadFinder : public osmium::handler::Handler {
public:
    explicit RoadFinder(std::vector<Gantry>& gantries) : gantries_(gantries) {}

    void way(const osmium::Way& way) {
        const char* highway = way.tags()["highway"];
        if (!highway) return;
        const int rank = roadRank(highway);
        if (rank < 0) return;
        const osmium::WayNodeList& nodes = way.nodes();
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
};

// ---- The locations: pass 3 over the nodes ----------------------------------------------------

class LocationFinder : public osmium::handler::Handler {
public:
    explicit LocationFinder(std::vector<std::int64_t> ids) : ids_(std::move(ids)), locations_(ids_.size()) {}

    void node(const osmium::Node& node) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), node.id());
        if (it != ids_.end() && *it == node.id()) locations_[static_cast<std::size_t>(it - ids_.begin())] = node.location();
    }

    // The node's location; an undefined one when the node was not in the extract.
    osmium::Location at(std::int64_t id) const {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it == ids_.end() || *it != id) return osmium::Location();
        return locations_[static_cast<std::size_t>(it - ids_.begin())];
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

int wholeDegrees(double azimuth) {
    const std::int64_t degrees = roundHalfUp(azimuth) % 360;
    return static_cast<int>(degrees < 0 ? degrees + 360 : degrees);
}

// The direction of the road at the gantry: towards the next node; at the last node of the way,
// from the node before it.
std::optional<double> roadBearing(const Gantry& gantry, const osmium::Location& at, const LocationFinder& locations) {
    const Road& road = gantry.road;
    if (road.hasAhead)
        if (auto b = bearing(at, locations.at(road.ahead))) return b;
    if (road.hasBehind)
        if (auto b = bearing(locations.at(road.behind), at)) return b;
    return std::nullopt;
}

std::optional<double> sectionBearing(const Gantry& gantry, const std::vector<Section>& sections,
                                     const LocationFinder& locations) {
    if (gantry.section == kNone) return std::nullopt;
    const Section& section = sections[gantry.section];
    return bearing(locations.at(section.from), locations.at(section.to));
}

// ---- Reading ----------------------------------------------------------------------------------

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
    std::string format;
    if (bytes.starts_with("BZh")) {
        format = "osm.bz2";
    } else if (bytes.starts_with("\x1f\x8b")) {
        format = "osm.gz";
    } else if (bytes.find("OSMHeader") != std::string_view::npos) {
        format = "pbf";
    } else {
        std::string_view text = bytes;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos && text[first] == '<') format = "osm";
    }
    osmium::io::File file = format.empty() ? osmium::io::File(name) : osmium::io::File(name, format);
    if (file.format() == osmium::io::file_format::unknown)
        throw OsmReadError(path.string() + ": not an OpenStreetMap file (.osm, .osm.bz2, .osm.gz or .osm.pbf)");
    return file;
}

template <typename Handler>
void readPass(const osmium::io::File& file, osmium::osm_entity_bits::type entities, Handler& handler,
              const fs::path& path) {
    try {
        osmium::io::Reader reader{file, entities, osmium::io::read_meta::no};
        osmium::apply(reader, handler);
        reader.close();
    } catch (const OsmReadError&) {
        throw;
    } catch (const std::exception& e) {
        throw OsmReadError(path.string() + ": " + e.what());
    }
}

std::string fixed6(double value) {
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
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
    case SkipReason::NoEnds: return "relation without from/to or device members";
    case SkipReason::EndNotANode: return "relation whose from/to (or device) member is a way or a relation, not a node";
    case SkipReason::SameNode: return "relation that starts and ends at the same node";
    case SkipReason::NodeMissing: return "gantry node not in the extract";
    case SkipReason::NoDirection:
        return "gantry node without a direction of travel (not on a one-way road, and its section's other end not in the extract)";
    case SkipReason::OutsideBox: return "gantry node outside --bbox";
    }
    return "";
}

std::string GantryRow::text() const {
    return fixed6(longitude) + ";" + fixed6(latitude) + ";" + std::to_string(heading) + ";" + std::to_string(kind);
}

std::string GantryRow::key() const { return kRowKeyPrefix + std::to_string(nodeId); }

// The import over a file the reader can read three times; extract names it in messages.
static ImportResult importFile(const osmium::io::File& file, const fs::path& extract, const ImportOptions& options) {
    ImportResult result;
    ImportSummary& summary = result.summary;

    // Pass 1: the sections.
    SectionCollector collector(summary);
    readPass(file, osmium::osm_entity_bits::relation, collector, extract);
    std::vector<Section> sections = std::move(collector.sections);
    std::sort(sections.begin(), sections.end(),
              [](const Section& a, const Section& b) { return a.relationId < b.relationId; });
    summary.sections = sections.size();
    if (sections.empty()) return result;

    // The gantry nodes: each section's start and end, one entry per node.
    std::vector<Gantry> gantries;
    gantries.reserve(2 * sections.size());
    for (const Section& s : sections) {
        gantries.push_back({s.from, false, kNone, false, {}});
        gantries.push_back({s.to, false, kNone, false, {}});
    }
    std::sort(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id < b.id; });
    gantries.erase(std::unique(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id == b.id; }),
                   gantries.end());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Gantry* start = findGantry(gantries, sections[i].from);
        start->starts = true;
        if (start->section == kNone || !start->sectionStarts) {
            start->section = i;
            start->sectionStarts = true;
        }
        Gantry* end = findGantry(gantries, sections[i].to);
        if (end->section == kNone) end->section = i;
    }

    // Pass 2: the road through each gantry node.
    RoadFinder roads(gantries);
    readPass(file, osmium::osm_entity_bits::way, roads, extract);

    // Pass 3: the locations of the gantries and of their neighbours on the road.
    std::vector<std::int64_t> wanted;
    for (const Gantry& g : gantries) {
        wanted.push_back(g.id);
        if (g.road.hasAhead) wanted.push_back(g.road.ahead);
        if (g.road.hasBehind) wanted.push_back(g.road.behind);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    LocationFinder locations(std::move(wanted));
    readPass(file, osmium::osm_entity_bits::node, locations, extract);

    const auto skip = [&summary](SkipReason reason) { ++summary.skipped[static_cast<std::size_t>(reason)]; };
    for (const Gantry& gantry : gantries) {
        const osmium::Location at = locations.at(gantry.id);
        if (!at.valid()) {
            skip(SkipReason::NodeMissing);
            continue;
        }
        if (options.bbox && !options.bbox->contains(at.lon(), at.lat())) {
            skip(SkipReason::OutsideBox);
            continue;
        }
        std::optional<double> heading;
        HeadingSource source = HeadingSource::SectionEnds;
        const std::optional<double> along = gantry.road.found ? roadBearing(gantry, at, locations) : std::nullopt;
        if (along && gantry.road.direction != 0) {
            heading = along;
            source = HeadingSource::OneWayRoad;
        } else if (const auto chord = sectionBearing(gantry, sections, locations)) {
            // A two-way road carries both directions: the section tells which one it controls.
            if (along && gantry.road.direction == 0) {
                heading = angleBetween(*along, *chord) <= 90.0 ? *along : std::fmod(*along + 180.0, 360.0);
                source = HeadingSource::TwoWayRoad;
            } else {
                heading = chord;
            }
        }
        if (!heading) {
            skip(SkipReason::NoDirection);
            continue;
        }
        result.rows.push_back({gantry.id, at.lon(), at.lat(), wholeDegrees(*heading), gantry.starts ? 1 : 0, source});
    }

    summary.folded = foldNearbyRows(result.rows);
    for (const GantryRow& row : result.rows) {
        ++(row.kind != 0 ? summary.startRows : summary.endRows);
        switch (row.source) {
        case HeadingSource::OneWayRoad: ++summary.headingsFromOneWayRoads; break;
        case HeadingSource::TwoWayRoad: ++summary.headingsFromTwoWayRoads; break;
        case HeadingSource::SectionEnds: ++summary.headingsFromSectionEnds; break;
        }
    }
    return result;
}

ImportResult importGantries(const fs::path& extract, const ImportOptions& options) {
    return importFile(extractFile(extract), extract, options);
}

ImportResult importGantriesFromXml(std::string_view xml, const std::string& name, const ImportOptions& options) {
    if (xml.empty()) throw OsmReadError(name + ": empty");
    return importFile(osmium::io::File(xml.data(), xml.size(), "xml"), name, options);
}

std::size_t foldNearbyRows(std::vector<GantryRow>& rows) {
    // Start rows first, then by node id: each row is kept unless a row kept before it lies near
    // it with the same direction of travel.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        return std::make_tuple(rows[a].kind == 0, rows[a].nodeId) < std::make_tuple(rows[b].kind == 0, rows[b].nodeId);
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
         " average-speed sections (type=enforcement, enforcement=average_speed), " + std::to_string(s.sections) + " used");
    line("Rows: " + std::to_string(s.startRows + s.endRows) + " (" + std::to_string(s.startRows) + " start, " +
         std::to_string(s.endRows) + " end)");
    line("Headings: " + std::to_string(s.headingsFromOneWayRoads) + " along one-way roads, " +
         std::to_string(s.headingsFromTwoWayRoads) + " along two-way roads in the section's direction, " +
         std::to_string(s.headingsFromSectionEnds) + " from the section's from to its to (node on no road)");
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
    const auto imported = [](const std::string& key) { return asciiLower(key).starts_with(kRowKeyPrefix); };

    SettingsUpdate update;
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const auto& entry : current) {
        if (imported(entry.first)) {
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
