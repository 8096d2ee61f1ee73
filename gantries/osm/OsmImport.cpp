/*
 * Reads OpenStreetMap data and yields gantry rows with a summary of what was used and skipped. The
 * three entry points settle the format and choose where the passes read: ExtractPasses opens the
 * file anew each time, ParsedPasses goes over objects held in memory. importFrom then runs the
 * same steps over either. Each pass depends on the one before: the sections and cameras name the
 * nodes and ways to look for, and the ways name the neighbouring nodes whose places are needed.
 * Sorted id lists, shared by reference with the handlers, tie the passes together. Failures of
 * libosmium while reading come out as OsmReadError.
 */
#include "gantries/osm/OsmImport.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/entity_bits.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <set>
#include <system_error>
#include <utility>

#include "gantries/osm/OsmTags.h"
#include "gantries/osm/SectionRows.h"
#include "gantries/osm/UnreadablePlaces.h"

// The three passes over OpenStreetMap data with libosmium: nodes and relations (the sections and
// the cameras), ways (the section ways and the road through each gantry node), nodes (the places
// the rows need). What they gather goes to makeSectionRows.

namespace sectavel::osm {
namespace fs = std::filesystem;

namespace {

// libosmium gives a null pointer for a tag the object does not have, and a string_view must not be
// compared with null, so that test comes first.
bool equals(const char* value, std::string_view expected) { return value != nullptr && expected == value; }

// GeoPoint takes the longitude first. A location that is not valid gives a default GeoPoint, so
// callers test valid() themselves where the difference matters.
GeoPoint placeOf(const osmium::Location& at) { return at.valid() ? GeoPoint(at.lon(), at.lat()) : GeoPoint{}; }

std::string memberName(const osmium::RelationMember& member) {
    const char* type = member.type() == osmium::item_type::node  ? "node"
                       : member.type() == osmium::item_type::way ? "way"
                                                                 : "relation";
    return std::string(type) + " " + std::to_string(member.ref());
}

// Collects the average-speed sections with their members by role, and the cameras tagged on nodes.
class SectionCollector : public osmium::handler::Handler {
public:
    // Keeps references only: the summary, the notes and the unreadable list must outlive the
    // collector, and the list must be sorted before the first node arrives.
    SectionCollector(ImportSummary& summary, Notes& note, const std::vector<std::int64_t>& unreadable)
        : summary_(summary), note_(note), unreadable_(unreadable) {}

    void node(const osmium::Node& node) {
        // A camera without a valid location is passed over before its id is remembered, so a later
        // copy of the same node that has one can still be taken.
        if (!isAverageSpeedCamera(node.tags()["enforcement"], node.tags()["speed_camera"]) || !node.location().valid()) return;
        if (std::binary_search(unreadable_.begin(), unreadable_.end(), node.id())) return;  // noted
        // One row key per object: data that gives an id twice (a broken or merged file) keeps the first.
        if (!cameraIds_.insert(node.id()).second) {
            note_(SkipReason::Repeated, 0, "camera node " + std::to_string(node.id()) + " given twice; the first kept");
            return;
        }
        const char* direction = node.tags()["direction"];
        const char* maxspeed = node.tags()["maxspeed"];
        // A missing direction becomes an empty text and a missing maxspeed an empty optional, so
        // no null pointer gets past this point.
        cameras.push_back({node.id(), placeOf(node.location()), direction ? direction : "", maxspeed ? maxspeedKmh(maxspeed) : std::nullopt});
    }

    void relation(const osmium::Relation& relation) {
        const osmium::TagList& tags = relation.tags();
        if (!equals(tags["type"], "enforcement") || !equals(tags["enforcement"], "average_speed")) return;
        // A repeated relation leaves here before it is counted and before its member nodes are
        // gathered, so it changes nothing but the notes and the skip count.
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
            // Gathered before the role is looked at, so that a camera node in a role not used
            // here, or in a relation dropped below, is still known as a member and does not become
            // a camera of its own.
            if (member.type() == osmium::item_type::node) memberNodes.push_back(member.ref());
            if (role == "device" || role == "from" || role == "to") {
                // A node, a way and a relation may carry the same number, so a member of the wrong
                // type must not have its id taken for a node's.
                if (member.type() != osmium::item_type::node) {
                    note_(SkipReason::EndNotANode, relation.id(),
                          std::string(role) + " member " + memberName(member) + " is not a node; left out");
                    continue;
                }
                // Every device is kept, but of several from or to nodes only the first counts;
                // later ones are dropped without a note.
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
        // Such a relation stays in the count of relations read but gives no section. One with
        // section ways alone goes on, as a row may still be placed from them.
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
    const std::vector<std::int64_t>& unreadable_;
    std::set<std::int64_t> relationIds_, cameraIds_;
};

// Fills in the gantries and section ways in place while going over the ways. Both vectors must be
// sorted by id, without duplicates, and must not be resized while the reader is in use, since
// lookups are binary searches and results are written into the elements found. One way can serve
// both as a section way and as the road through a gantry.
class WayReader : public osmium::handler::Handler {
public:
    WayReader(std::vector<Gantry>& gantries, std::vector<SectionWay>& sectionWays)
        : gantries_(gantries), sectionWays_(sectionWays) {}

    void way(const osmium::Way& way) {
        const char* highway = way.tags()["highway"];
        const osmium::WayNodeList& nodes = way.nodes();
        const auto it = std::lower_bound(sectionWays_.begin(), sectionWays_.end(), way.id(),
                                         [](const SectionWay& w, std::int64_t value) { return w.id < value; });
        // The found flag makes the first copy of a way count: a second one with the same id would
        // otherwise append its nodes to the first one's.
        if (it != sectionWays_.end() && it->id == way.id() && !it->found) {
            it->found = true;
            it->direction = travelDirection(way.tags()["oneway"], way.tags()["junction"], highway ? highway : "");
            const auto limit = [&way](const char* key) {
                const char* value = way.tags()[key];
                return value ? maxspeedKmh(value) : std::nullopt;
            };
            const std::optional<int> both = limit("maxspeed");
            // A limit for one direction takes the place of the general one: maxspeed 130 with
            // maxspeed:backward 110 gives 130 forward and 110 backward. The tag's presence
            // decides, so one that maxspeedKmh gets no value from leaves that direction without a
            // limit.
            it->limitForward = way.tags()["maxspeed:forward"] ? limit("maxspeed:forward") : both;
            it->limitBackward = way.tags()["maxspeed:backward"] ? limit("maxspeed:backward") : both;
            // Drops only repeats that follow each other: 5, 5, 6, 5 becomes 5, 6, 5, so a way that
            // comes back to a node keeps its shape.
            for (const osmium::NodeRef& node : nodes)
                if (it->nodes.empty() || it->nodes.back() != node.ref()) it->nodes.push_back(node.ref());
        }
        // Comes after the section part on purpose: a section way without a highway tag still gives
        // its nodes, but it cannot be the road through a gantry.
        if (!highway) return;
        const int rank = roadRank(highway);
        if (rank < 0) return;
        // Worked out at the first gantry found on the way and kept for the others, so ways that
        // touch no gantry skip the work.
        int direction = 0;
        bool directionKnown = false;
        // A node repeated in place is one point of the road: each run of it is looked at once,
        // at its first index (the one a road's order prefers), so that the work stays linear.
        for (std::size_t i = 0, runEnd = 0; i < nodes.size(); i = runEnd) {
            // Moves past the whole run of the same node. In 10, 20, 20, 30 the run of 20 starts at
            // i = 1 and ends with runEnd = 3.
            runEnd = i + 1;
            while (runEnd < nodes.size() && nodes[runEnd].ref() == nodes[i].ref()) ++runEnd;
            Gantry* gantry = findGantry(gantries_, nodes[i].ref());
            if (!gantry) continue;
            if (!directionKnown) {
                direction = travelDirection(way.tags()["oneway"], way.tags()["junction"], highway);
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
            // The indices are unsigned, so the test for a previous node must come before the
            // subtraction below. For the run of 20 in 10, 20, 20, 30 the next node is at index 3
            // (30) and the previous at index 0 (10).
            const bool hasNext = next < nodes.size(), hasPrevious = previous > 0;
            // The 0 is only a filler where the way ends; whether there is a neighbour is told by
            // the flags, not by the id.
            const std::int64_t nextId = hasNext ? nodes[next].ref() : 0;
            const std::int64_t previousId = hasPrevious ? nodes[previous - 1].ref() : 0;
            // Ahead and behind follow the traffic, not the way's node order. At 20 in 10, 20, 30 a
            // negative direction makes 10 the node ahead and 30 the one behind; any other
            // direction, 0 included, makes 30 the one ahead.
            if (direction < 0) {
                road.hasAhead = hasPrevious, road.ahead = previousId;
                road.hasBehind = hasNext, road.behind = nextId;
            } else {
                road.hasAhead = hasNext, road.ahead = nextId;
                road.hasBehind = hasPrevious, road.behind = previousId;
            }
            // Several roads may pass through one node, and the lowest order() wins. The strict
            // comparison keeps the road seen first when two are equal.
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
    // The unreadable list must be the sorted one, as node() searches it by halves.
    LocationFinder(NodeLocations& locations, const std::vector<std::int64_t>& unreadable)
        : locations_(locations), unreadable_(unreadable) {}
    // A node listed as unreadable gets no place even if the parsed object seems to have one, so
    // rows are not built on a place already noted as left out.
    void node(const osmium::Node& node) {
        if (node.location().valid() && !std::binary_search(unreadable_.begin(), unreadable_.end(), node.id()))
            locations_.set(node.id(), placeOf(node.location()));
    }

private:
    NodeLocations& locations_;
    const std::vector<std::int64_t>& unreadable_;
};

// ---- Reading ----------------------------------------------------------------------------------

// The format of OpenStreetMap data from its first bytes: compressed, XML or PBF; empty when none.
std::string formatOf(std::string_view bytes) {
    // The same 64 bytes that extractFile reads, so a file and data in memory are judged alike.
    // Shorter input is taken whole.
    bytes = bytes.substr(0, 64);
    // A compressed stream is taken to hold XML; what is inside is not looked at here.
    if (bytes.starts_with("BZh")) return "osm.bz2";
    if (bytes.starts_with("\x1f\x8b")) return "osm.gz";
    // A PBF file names its first block OSMHeader after a few length bytes, so the word is searched
    // for and not expected at the very start.
    if (bytes.find("OSMHeader") != std::string_view::npos) return "pbf";
    std::string_view text = bytes;
    // A byte order mark and blank space may stand before the first tag: the mark, a line break and
    // then "<osm" still give "osm". Any text starting with "<" passes, and the parser finds out
    // whether it is OpenStreetMap data.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') return "osm";
    return "";
}

// The extract's format from its first bytes (a compressed file, XML, PBF), else from its name.
osmium::io::File extractFile(const fs::path& path) {
    // With an error code the status call does not throw, so a path that cannot be looked up ends
    // in an OsmReadError like the other cases.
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
    // A file under 64 bytes leaves the stream in a failed state, which is no error here: gcount
    // tells how many bytes came, and only none at all is refused.
    in.read(head.data(), head.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) throw OsmReadError(path.string() + ": the file is empty");
    const std::string_view bytes(head.data(), n);

    // Always an absolute path: the reader would fetch names that look like URLs from the network.
    const std::string name = fs::absolute(path).string();
    const std::string format = formatOf(bytes);
    // The content goes before the name: a PBF file saved as data.osm is still read as PBF. The
    // name's ending decides only when the first bytes tell nothing.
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
            // A reader goes through its input once, so each pass opens a new one. The entity mask
            // spares it the kinds of object the pass has no use for.
            osmium::io::Reader reader{file_, entities, osmium::io::read_meta::no};
            osmium::apply(reader, handler);
            // Closed explicitly because an error on closing can be thrown from here, while the
            // reader's destructor would swallow it.
            reader.close();
        } catch (const OsmReadError&) {
            // Passed on unchanged, so that its text is not wrapped again by the general case
            // below.
            throw;
        } catch (const std::exception& e) {
            throw OsmReadError(name_ + ": " + e.what());
        }
    }

private:
    osmium::io::File file_;
    std::string name_;
};

// Holds the parsed objects itself, so memory grows with the data; in exchange, the passes after
// the first cost no parsing.
class ParsedPasses {
public:
    // The parsing is done here, not in read, so the bytes the file object points to have to last
    // only until the constructor returns, and parse errors appear before any pass starts.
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
        // The entity mask has no effect here. Every object is offered to the handler, and the
        // empty callbacks of libosmium's base Handler take the kinds it does not treat.
        osmium::apply(objects_.begin(), objects_.end(), handler);
    }

private:
    std::string name_;
    osmium::memory::Buffer objects_;
};

// Runs the passes in their fixed order and joins their results. The places are the nodes whose
// coordinates the caller found unreadable; they are noted first and then kept out of both node
// passes.
template <typename Passes>
ImportResult importFrom(const Passes& passes, const ImportOptions& options, const std::vector<UnreadablePlace>& places = {}) {
    ImportResult result;
    ImportSummary& summary = result.summary;
    Notes note(summary);
    std::vector<std::int64_t> unreadable;
    for (const UnreadablePlace& place : places) {
        unreadable.push_back(place.node);
        note(SkipReason::UnreadablePlace, 0,
             "node " + std::to_string(place.node) + ": lat \"" + place.lat + "\", lon \"" + place.lon +
                 "\" is no place on the earth; left out");
    }
    // Must come before the first pass, as the collector and the location finder both search this
    // list by halves.
    std::sort(unreadable.begin(), unreadable.end());

    // Pass 1: the sections, and the cameras tagged on nodes.
    SectionCollector collector(summary, note, unreadable);
    passes.read(osmium::osm_entity_bits::node | osmium::osm_entity_bits::relation, collector);
    std::vector<Section> sections = std::move(collector.sections);
    // Sorted by id, so what is handed on does not depend on the order of the relations in the
    // data.
    std::sort(sections.begin(), sections.end(),
              [](const Section& a, const Section& b) { return a.relationId < b.relationId; });
    // Cameras can be sorted out only after the whole pass: nodes usually stand before relations in
    // the data, so a camera is met before the relation that owns it. If node 7003 is a member of
    // relation 700, it is dropped from the cameras here.
    std::vector<std::int64_t>& members = collector.memberNodes;
    std::sort(members.begin(), members.end());
    std::vector<Camera> cameras;
    for (Camera& camera : collector.cameras)
        if (!std::binary_search(members.begin(), members.end(), camera.id)) cameras.push_back(std::move(camera));
    std::sort(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.id < b.id; });
    cameras.erase(std::unique(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.id == b.id; }),
                  cameras.end());
    summary.cameras = cameras.size();
    // With nothing to place, the other two passes are spared. The result has no rows but keeps its
    // counts and notes.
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
    // One node may end a section and start the next, or serve several relations. Sorting and then
    // removing duplicates leaves one Gantry for each id, as WayReader's lookup needs; unique only
    // removes neighbours, so the sort must come first.
    std::sort(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id < b.id; });
    gantries.erase(std::unique(gantries.begin(), gantries.end(), [](const Gantry& a, const Gantry& b) { return a.id == b.id; }),
                   gantries.end());
    // The same for ways shared by several sections, such as one carriageway listed in two
    // relations.
    std::sort(sectionWays.begin(), sectionWays.end(), [](const SectionWay& a, const SectionWay& b) { return a.id < b.id; });
    sectionWays.erase(std::unique(sectionWays.begin(), sectionWays.end(),
                                  [](const SectionWay& a, const SectionWay& b) { return a.id == b.id; }),
                      sectionWays.end());

    // Pass 2: the section ways, and the road through each gantry node.
    WayReader ways(gantries, sectionWays);
    passes.read(osmium::osm_entity_bits::way, ways);

    // Pass 3: the locations of the gantries, of their neighbours on the road and of the section ways' nodes.
    std::vector<std::int64_t> wanted;
    // Can be built only after pass 2, which fills in the neighbours and the section ways' nodes;
    // this is why the nodes are read a second time instead of keeping every place from pass 1. The
    // flags are tested because a missing neighbour has the filler id 0.
    for (const Gantry& g : gantries) {
        wanted.push_back(g.id);
        if (g.road.hasAhead) wanted.push_back(g.road.ahead);
        if (g.road.hasBehind) wanted.push_back(g.road.behind);
    }
    for (const SectionWay& w : sectionWays) wanted.insert(wanted.end(), w.nodes.begin(), w.nodes.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    NodeLocations locations(std::move(wanted));
    LocationFinder finder(locations, unreadable);
    passes.read(osmium::osm_entity_bits::node, finder);

    // The four lists are moved away here, so the local names must not be used below. Their order
    // must match the fields of SectionParts.
    SectionParts parts{std::move(sections), std::move(cameras), std::move(gantries), std::move(sectionWays)};
    makeSectionRows(parts, locations, options.bbox, result.rows, summary);

    // Folding comes before the counting, so the row and heading counters describe the rows that
    // remain, and the dropped ones appear only in folded.
    summary.folded = foldNearbyRows(result.rows);
    for (const GantryRow& row : result.rows) {
        // Any kind other than 0 is a start row; 0 is an end row.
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

// Most of the choice here is about memory: an extract is read from disk at each pass, and only
// plain XML with unreadable places is loaded whole. Compressed XML and PBF are not searched for
// such places.
ImportResult importGantries(const fs::path& extract, const ImportOptions& options) {
    osmium::io::File file = extractFile(extract);
    const bool plainXml = file.format() == osmium::io::file_format::xml && file.compression() == osmium::io::file_compression::none;
    const std::vector<UnreadablePlace> places = plainXml ? unreadablePlacesInFile(extract) : std::vector<UnreadablePlace>{};
    if (!places.empty()) {
        // libosmium is given the text with those places cleared (see withUnreadablePlacesCleared).
        std::ifstream in(extract, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        const std::string cleared = withUnreadablePlacesCleared(whole.str());
        // The File only points into cleared, which therefore has to be a named variable that lives
        // through the parsing. The places go along so that each gets its note.
        return importFrom(ParsedPasses(osmium::io::File(cleared.data(), cleared.size(), "xml"), extract.string()), options,
                          places);
    }
    return importFrom(ExtractPasses(std::move(file), extract.string()), options, places);
}

// There is no file name to fall back on, so data whose first bytes show no known format is
// refused. Compressed data and PBF go to the parser as they are; only plain XML is searched for
// unreadable places.
ImportResult importGantriesFromMemory(std::string_view data, const ImportOptions& options) {
    const std::string format = formatOf(data);
    if (format.empty()) throw OsmReadError("the data is not OpenStreetMap data (XML or PBF)");
    if (format == "osm") {
        const std::string cleared = withUnreadablePlacesCleared(data);
        // The places are taken from the original data, not from the cleared text, where their
        // values are no longer to be found.
        return importFrom(ParsedPasses(osmium::io::File(cleared.data(), cleared.size(), format), "the data"), options,
                          unreadablePlaces(data));
    }
    return importFrom(ParsedPasses(osmium::io::File(data.data(), data.size(), format), "the data"), options, {});
}

// The caller vouches for XML, so the format is not looked for; text that does not parse ends in an
// OsmReadError that starts with the given name. Empty input is caught first to give it a plain
// message.
ImportResult importGantriesFromXml(std::string_view xml, const std::string& name, const ImportOptions& options) {
    if (xml.empty()) throw OsmReadError(name + ": empty");
    const std::string cleared = withUnreadablePlacesCleared(xml);
    return importFrom(ParsedPasses(osmium::io::File(cleared.data(), cleared.size(), "xml"), name), options,
                      unreadablePlaces(xml));
}

}  // namespace sectavel::osm
