// Gantry rows from OpenStreetMap extracts: kinds, headings, skips, formats, and the rows put
// into settings.ini beside the user's own.

#include <gtest/gtest.h>

#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/SplitString.h"
#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "gantries/GantryList.h"
#include "support/TempFolder.h"
#include "gantries/osm/OsmImport.h"
#include "gantries/osm/OsmTags.h"

namespace sectavel::osm {
namespace {

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(SECTAVEL_TEST_DATA) / "osm" / name; }

double angleBetween(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

struct Expected {
    std::string key;
    std::int64_t node;  // the node the row stands at; 0 for a point of a section way
    int kind;
    double heading;
};

struct FixtureCase {
    std::string file;
    std::vector<Expected> rows;  // in the importer's order
};

// What a driver passes: each gantry with its kind and the direction of travel it controls.
TEST(OsmImport, RowsWithTheirKindsAndHeadings) {
    const FixtureCase cases[] = {
        // Each carriageway carries its own section; the southbound way is one-way as a motorway. Each
        // section starts at its camera beside the road, not at its from; the northbound one follows its
        // section way, the southbound one (no section way) goes from its camera to its to.
        {"dual_carriageway.osm",
         {{"osm-1000-start", 9001, 1, 20}, {"osm-1000-end", 117, 0, 20}, {"osm-1001-start", 9002, 1, 200}, {"osm-1001-end", 203, 0, 200}}},
        // Node 2 ends section 100 and starts 101: one start row, with the direction of the way that
        // leaves it (45), not of the way that ends there (90), the slip road or the footway.
        {"chain.osm", {{"osm-100-start", 1, 1, 90}, {"osm-101-start", 2, 1, 45}, {"osm-101-end", 3, 0, 45}}},
        // Two-way road mapped against the section: the road's own direction at each node, turned
        // to the section's (the straight line from 61 to 64 would say about 280).
        {"two_way.osm", {{"osm-500-start", 61, 1, 300}, {"osm-500-end", 64, 0, 270}}},
        // Cameras only: from the first to the last; the middle one gives no row.
        {"devices_only.osm", {{"osm-300-start", 61, 1, 160}, {"osm-300-end", 63, 0, 160}}},
        // oneway=-1: towards the previous node of the way (190 at the bend, not the 220 of the
        // stretch before it); at the way's first node, the last one driven, from the node before it.
        {"oneway_reverse.osm", {{"osm-810-start", 803, 1, 190}, {"osm-810-end", 801, 0, 190}}},
        // The cameras, not the warning sign 1.1 km before the start (from) or the point 200 m past the
        // end (to); not the middle camera; the end camera beside the road where it stands, with the
        // direction of the road after the bend.
        {"section_oneway.osm", {{"osm-700-start", 2, 1, 80}, {"osm-700-end", 5, 0, 110}}},
        // A two-way section way: both directions, each from its own first camera.
        {"section_two_way.osm",
         {{"osm-710-start", 22, 1, 270}, {"osm-710-end", 24, 0, 300}, {"osm-710-start-2", 24, 1, 120}, {"osm-710-end-2", 22, 0, 90}}},
        // Two one-way section ways: a carriageway each, not one way turning back where they meet.
        {"section_dual.osm",
         {{"osm-720-start", 31, 1, 0}, {"osm-720-end", 33, 0, 0}, {"osm-720-start-2", 40, 1, 180}, {"osm-720-end-2", 42, 0, 180}}},
        // Cameras outside a relation start a section: along their one-way road (52), along their two-way
        // road as their direction tag says (55 backward, 57 facing 120 and so driven at 290), off any road
        // as they face (58, NE, driven at 225). 56 says no direction; 59 is no average-speed camera; 60
        // and 61 are the relation's.
        {"cameras_on_nodes.osm",
         {{"osm-730-start", 60, 1, 0},
          {"osm-730-end", 61, 0, 0},
          {"osm-node-52", 52, 1, 45},
          {"osm-node-55", 55, 1, 290},
          {"osm-node-57", 57, 1, 290},
          {"osm-node-58", 58, 1, 225}}},
        // Members missing: what is there still gives rows where they belong (see IncompleteMembers...).
        {"incomplete.osm",
         {{"osm-740-start", 81, 1, 135}, {"osm-740-end", 84, 0, 135}, {"osm-741-start", 80, 1, 135}, {"osm-741-end", 83, 0, 135}}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult result = importGantries(fixture(c.file));
        ASSERT_EQ(result.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const GantryRow& row = result.rows[i];
            EXPECT_EQ(row.key(), c.rows[i].key);
            EXPECT_EQ(row.nodeId, c.rows[i].node) << row.key();
            EXPECT_EQ(row.kind, c.rows[i].kind) << row.key();
            EXPECT_LE(angleBetween(row.heading, c.rows[i].heading), 1.0) << row.key() << ": " << row.heading;
            EXPECT_GE(row.heading, 0);
            EXPECT_LE(row.heading, 359);
        }
    }
}

// A row stands where its camera is; a camera mapped beside the road stands on the carriageway it
// times, where the car crosses its line.
TEST(OsmImport, RowsStandAtTheCameras) {
    const ImportResult result = importGantries(fixture("section_oneway.osm"));
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].text(), "11.013544;44.001717;80;1;110");   // node 2
    EXPECT_EQ(result.rows[1].text(), "11.089511;43.988506;110;0;110");  // node 5, 15 m off the road
}

// Each carriageway's limit as a fifth field: the relation's maxspeed, else its section ways' in the
// sense they are driven; none where OpenStreetMap gives no number.
TEST(OsmImport, RowsCarryTheSectionsLimit) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"dual_carriageway.osm", {"130", "130", "130", "130"}},  // on the relations
        {"section_oneway.osm", {"110", "110"}},
        {"section_two_way.osm", {"70", "70", "50", "50"}},       // maxspeed, and maxspeed:forward driven along the way
        {"section_dual.osm", {"130", "130", "80", "80"}},        // 50 mph
        {"cameras_on_nodes.osm", {"", "", "90", "", "", ""}},    // a camera's own maxspeed
        {"incomplete.osm", {"", "", "", ""}},                    // maxspeed=none
        {"chain.osm", {"", "", ""}},
    };
    for (const auto& [file, limits] : expected) {
        const ImportResult result = importGantries(fixture(file));
        ASSERT_EQ(result.rows.size(), limits.size()) << file;
        for (std::size_t i = 0; i < limits.size(); ++i) {
            const std::string text = result.rows[i].text();
            const auto fields = SplitString(text, ';');
            EXPECT_EQ(fields.size(), limits[i].empty() ? 4u : 5u) << file << ": " << text;
            if (!limits[i].empty() && fields.size() == 5) {
                EXPECT_EQ(fields[4], limits[i]) << file;
            }
            // The program reads the row's place, heading and kind as before, and the limit.
            const GantryRecord record = parseGantryRow(text);
            EXPECT_TRUE(record.placed() && record.headingReadable && record.kindReadable) << text;
            EXPECT_EQ(record.limitKmh, limits[i].empty() ? 0 : std::stoi(limits[i])) << text;
        }
    }
}

TEST(OsmImport, MaxspeedValues) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"130", 130},         {" 90 ", 90},         {"130 km/h", 130},   {"110kmh", 110},  {"50 mph", 80},
        {"70 mph", 113},      {"20 knots", 37},     {"80.4", 80},        {"none", std::nullopt},
        {"signals", std::nullopt}, {"walk", std::nullopt}, {"variable", std::nullopt},
        {"IT:motorway", std::nullopt}, {"90;70", std::nullopt}, {"0", std::nullopt}, {"-50", std::nullopt},
        {"", std::nullopt},   {"50 furlongs", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const auto& [value, kmh] : cases) EXPECT_EQ(maxspeedKmh(value), kmh) << value;
}

// A member that is deleted, cut off or of the wrong type is left out and named; the rows the
// relation can still give stand where they belong, and a relation with nothing left gives none.
TEST(OsmImport, IncompleteMembersAreLeftOutWithANote) {
    const ImportResult result = importGantries(fixture("incomplete.osm"));
    const ImportSummary& s = result.summary;
    EXPECT_EQ(s.relations, 4u);
    EXPECT_EQ(s.sections, 3u);  // 740, 741, and 742 (its rows folded into 740's)
    EXPECT_EQ(s.folded, 2u);
    EXPECT_EQ(s.skippedFor(SkipReason::NodeMissing), 6u);
    EXPECT_EQ(s.skippedFor(SkipReason::NoEnds), 1u);  // 743
    const std::vector<std::string> expected = {
        "relation 740: device node 85 not in the extract; left out",
        "relation 741: section way 8002 not in the extract; left out",
        "relation 742: section way 8003 (or some of its nodes) not in the extract; left out",
        "relation 743: device node 86 not in the extract; left out",
        "relation 743: device node 88 not in the extract; left out",
        "relation 743: section way 8004 not in the extract; left out",
        "relation 743: none of its device, from or to nodes is in the extract",
    };
    EXPECT_EQ(s.notes, expected);
    for (const GantryRow& row : result.rows) EXPECT_NE(row.relationId, 743) << row.key();
}

// An Overpass answer held in memory gives the rows the same data gives from a file; data that is
// no OpenStreetMap data is refused.
TEST(OsmImport, ReadsDataHeldInMemory) {
    for (const char* name : {"section_two_way.osm", "cameras_on_nodes.osm"}) {
        std::ifstream in(fixture(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto fromFile = importGantries(fixture(name)).rows;
        const auto fromMemory = importGantriesFromMemory(text.str()).rows;
        ASSERT_EQ(fromMemory.size(), fromFile.size()) << name;
        for (std::size_t i = 0; i < fromFile.size(); ++i) {
            EXPECT_EQ(fromMemory[i].key(), fromFile[i].key());
            EXPECT_EQ(fromMemory[i].text(), fromFile[i].text());
        }
    }
    for (const std::string bad : {"", "Too many requests", "<?xml version=\"1.0\"?>\n<osm version=\"0.6\"><node id=\"1\""})
        EXPECT_THROW(importGantriesFromMemory(bad), OsmReadError) << bad;
}

// A lat or lon that is not a number on the earth (libosmium reads lat="1e99" as 0, and lat="95"
// as no place at all) leaves its node out with a note, read from a file or from memory.
TEST(OsmImport, NodesWithUnreadablePlacesAreLeftOutWithANote) {
    std::ifstream in(fixture("unreadable_places.osm"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const ImportResult& result : {importGantries(fixture("unreadable_places.osm")), importGantriesFromMemory(text.str()),
                                       importGantriesFromXml(text.str(), "answer")}) {
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0].key(), "osm-node-3");
        EXPECT_EQ(result.summary.skippedFor(SkipReason::UnreadablePlace), 2u);
        const std::vector<std::string> notes = {"node 1: lat \"1e99\", lon \"11.3\" is no place on the earth; left out",
                                                "node 2: lat \"95.0\", lon \"11.3\" is no place on the earth; left out"};
        EXPECT_EQ(result.summary.notes, notes);
    }
}

// Data that gives a relation or a camera node a second time (a broken or merged file) keeps the
// first: each row keeps a key of its own, and the summary says what was passed over.
TEST(OsmImport, AnObjectGivenTwiceIsTakenOnce) {
    const auto text = [](const char* name) {
        std::ifstream in(fixture(name), std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    };
    std::string chain = text("chain.osm");
    const std::string first = "<relation id=\"100\"";
    chain.replace(chain.find(first), first.size(), "<relation id=\"101\"");
    std::string cameras = text("cameras_on_nodes.osm");
    const std::size_t camera = cameras.find("  <node id=\"52\"");
    const std::size_t after = cameras.find("</node>", camera) + 8;
    cameras.insert(after, cameras.substr(camera, after - camera));
    for (const std::string& xml : {chain, cameras}) {
        const ImportResult result = importGantriesFromXml(xml, "given twice");
        std::map<std::string, int> keys;
        for (const GantryRow& row : result.rows) EXPECT_EQ(++keys[row.key()], 1) << row.key();
        EXPECT_EQ(result.summary.skipped[static_cast<std::size_t>(SkipReason::Repeated)], 1u);
        EXPECT_FALSE(result.rows.empty());
    }
}

TEST(OsmImport, RowTextAsTheProgramReadsIt) {
    const ImportResult result = importGantries(fixture("chain.osm"));
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[0].text(), "9.000000;45.000000;90;1");
    EXPECT_EQ(result.rows[1].text(), "9.038112;45.000000;45;1");
    EXPECT_EQ(result.rows[2].text(), "9.065062;45.019088;45;0");
    EXPECT_EQ((GantryRow{7, -0.5, -33.25, 359, 0}.text()), "-0.500000;-33.250000;359;0");
}

TEST(OsmImport, SummaryCountsWhatWasReadAndSkipped) {
    const ImportResult result = importGantries(fixture("devices_only.osm"));
    const ImportSummary& s = result.summary;
    EXPECT_EQ(s.relations, 6u);  // 303 is a maxspeed enforcement, not a section
    EXPECT_EQ(s.sections, 1u);   // 300
    EXPECT_EQ(s.carriageways, 1u);
    EXPECT_EQ(s.startRows, 1u);
    EXPECT_EQ(s.endRows, 1u);
    EXPECT_EQ(s.headingsFromSectionEnds, 2u);
    EXPECT_EQ(s.skippedFor(SkipReason::NoEnds), 2u);       // 301 (a force way only), 306 (empty)
    EXPECT_EQ(s.skippedFor(SkipReason::EndNotANode), 1u);  // 302's from, a way
    EXPECT_EQ(s.skippedFor(SkipReason::SameNode), 1u);     // 304
    EXPECT_EQ(s.skippedFor(SkipReason::NodeMissing), 1u);  // 305's node 70
    EXPECT_EQ(s.skippedFor(SkipReason::NoDirection), 2u);  // the ends left to 302 (63) and 305 (71), off any road
    EXPECT_EQ(s.skippedFor(SkipReason::OutsideBox), 0u);

    const std::string text = summaryText(s);
    EXPECT_NE(text.find("Relations read: 6"), std::string::npos) << text;
    EXPECT_NE(text.find("Rows: 2 (1 start, 1 end)"), std::string::npos) << text;
    EXPECT_NE(text.find("Skipped: 2 (relation with no device, from or to node and no section way"), std::string::npos) << text;
    EXPECT_NE(text.find("© OpenStreetMap contributors"), std::string::npos);
    EXPECT_NE(text.find("ODbL"), std::string::npos);

    const ImportSummary headings = importGantries(fixture("two_way.osm")).summary;
    EXPECT_EQ(headings.headingsFromTwoWayRoads, 2u);
    EXPECT_EQ(importGantries(fixture("chain.osm")).summary.headingsFromOneWayRoads, 3u);
    EXPECT_EQ(importGantries(fixture("section_two_way.osm")).summary.headingsFromSectionWays, 4u);
    EXPECT_EQ(importGantries(fixture("cameras_on_nodes.osm")).summary.cameras, 5u);  // 52, 55, 56, 57, 58
}

TEST(OsmImport, BoundingBoxKeepsTheGantriesInsideIt) {
    // The southern half of the dual carriageway: km 0 to about km 5.
    ImportOptions options;
    options.bbox = parseBoundingBox("11.29,44.49,11.33,44.54");
    ASSERT_TRUE(options.bbox);
    const ImportResult result = importGantries(fixture("dual_carriageway.osm"), options);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].nodeId, 9001);
    EXPECT_EQ(result.rows[1].nodeId, 203);
    EXPECT_EQ(result.rows[1].key(), "osm-1001-end");
    EXPECT_EQ(result.summary.skippedFor(SkipReason::OutsideBox), 2u);
    EXPECT_TRUE(result.summary.notes.empty());  // asked for: counted, not named
}

TEST(OsmImport, BoundingBoxText) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"11.29,44.49,11.33,44.54", true}, {"-10,-20.5,30,40", true}, {" 1 , 2 , 3 , 4 ", true},
        {"1,2,3", false},                  {"1,2,3,4,5", false},      {"3,2,1,4", false},  // west > east
        {"1,4,3,2", false},                {"1,2,3,x", false},        {"1,2,3,", false},
        {"-181,0,1,1", false},             {"0,-91,1,1", false},      {"", false},         {"1;2;3;4", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parseBoundingBox(c.text).has_value(), c.valid) << c.text;
    const auto box = parseBoundingBox("-10,-20.5,30,40");
    EXPECT_DOUBLE_EQ(box->west, -10);
    EXPECT_DOUBLE_EQ(box->south, -20.5);
    EXPECT_DOUBLE_EQ(box->east, 30);
    EXPECT_DOUBLE_EQ(box->north, 40);
}

// Near 44.5 N, 0.001 degree of latitude is 111 m.
TEST(OsmImport, NearbyRowsOfOneDirectionFoldIntoOne) {
    struct Case {
        std::string name;
        std::vector<GantryRow> rows;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {"end 250 m before a start: the start closes the stretch",
         {{1, 11.3, 44.500, 0, 0}, {2, 11.3, 44.50225, 0, 1}},
         {2}},
        {"end 250 m after a start", {{1, 11.3, 44.500, 0, 1}, {2, 11.3, 44.50225, 0, 0}}, {1}},
        {"500 m apart: both stay", {{1, 11.3, 44.500, 0, 0}, {2, 11.3, 44.5045, 0, 1}}, {1, 2}},
        {"opposite directions 30 m apart: both stay", {{1, 11.3, 44.500, 20, 1}, {2, 11.3004, 44.500, 200, 1}}, {1, 2}},
        {"two starts: the lower node id", {{9, 11.3, 44.500, 10, 1}, {4, 11.3, 44.501, 350, 1}}, {4}},
        {"two ends: the lower node id", {{9, 11.3, 44.500, 10, 0}, {4, 11.3, 44.501, 350, 0}}, {4}},
        {"a row kept only near a row that went: stays",  // 1 goes for 2; 3 is 600 m from 2
         {{1, 11.3, 44.5027, 0, 0}, {2, 11.3, 44.500, 0, 1}, {3, 11.3, 44.5054, 0, 0}},
         {2, 3}},
    };
    for (Case& c : cases) {
        const std::size_t before = c.rows.size();
        const std::size_t dropped = foldNearbyRows(c.rows);
        std::vector<std::int64_t> kept;
        for (const GantryRow& r : c.rows) kept.push_back(r.nodeId);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(dropped, before - kept.size()) << c.name;
    }
}

// The same extract in each format the import reads, named as a user might name it.
TEST(OsmImport, ReadsEveryFormatWhateverItsName) {
    testing::TempFolder dir;
    const auto expected = importGantries(fixture("chain.osm")).rows;
    struct Case {
        std::string name, format;
    } cases[] = {
        {"chain.osm.pbf", "pbf"},  {"chain.osm.bz2", "osm.bz2"}, {"chain.osm.gz", "osm.gz"},
        {"chain.data", "pbf"},     {"interpreter", "osm"},       {"chain.osm.pbf.bz2", "osm.bz2"},  // misnamed: told by its bytes
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / c.name;
        {
            osmium::io::Reader reader{fixture("chain.osm").string()};
            osmium::io::Writer writer{osmium::io::File(path.string(), c.format), reader.header()};
            while (osmium::memory::Buffer buffer = reader.read()) writer(std::move(buffer));
            writer.close();
            reader.close();
        }
        const auto rows = importGantries(path).rows;
        ASSERT_EQ(rows.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].text(), expected[i].text()) << c.name;
    }
}

TEST(OsmImport, UnreadableExtractsAreRefused) {
    testing::TempFolder dir;
    const auto write = [&dir](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
        return dir.path() / name;
    };
    const std::filesystem::path cases[] = {
        dir.path() / "missing.osm",
        dir.path(),  // a folder
        write("notes.txt", "gantries on the A1\n"),
        write("download.osm.pbf", ""),
        write("broken.osm", "<?xml version=\"1.0\"?>\n<osm version=\"0.6\"><node id=\"1\" lat=\"45\""),
        write("page.osm", "<html><body>Too many requests</body></html>\n"),
    };
    for (const auto& path : cases) EXPECT_THROW(importGantries(path), OsmReadError) << path;
}

// A device is no extract: the message says so, rather than that the file is missing.
TEST(OsmImport, DeviceIsRefusedForWhatItIs) {
    try {
        importGantries("/dev/null");
        FAIL() << "/dev/null was read as an extract";
    } catch (const OsmReadError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/null: not a regular file"), std::string::npos) << e.what();
    }
}

// Gantry nodes repeated in place many times (as broken edits leave them) are one point of the road:
// the rows are those of the clean way.
TEST(OsmImport, NodeRepeatedInPlaceIsOnePointOfTheRoad) {
    std::ifstream in(fixture("oneway_reverse.osm"));
    std::stringstream clean;
    clean << in.rdbuf();
    std::string text = clean.str();
    for (const std::string node : {"801", "803"}) {
        const std::string nd = "    <nd ref=\"" + node + "\"/>\n";
        std::string repeated;
        for (int i = 0; i < 5000; ++i) repeated += nd;
        text.replace(text.find(nd), nd.size(), repeated);
    }
    testing::TempFolder dir;
    std::ofstream(dir.path() / "repeats.osm") << text;

    const ImportResult expected = importGantries(fixture("oneway_reverse.osm"));
    const ImportResult result = importGantries(dir.path() / "repeats.osm");
    ASSERT_EQ(expected.rows.size(), 2u);
    ASSERT_EQ(result.rows.size(), expected.rows.size());
    for (std::size_t i = 0; i < result.rows.size(); ++i) EXPECT_EQ(result.rows[i].text(), expected.rows[i].text());
}

// A file whose name looks like an address is still the file: nothing is fetched.
TEST(OsmImport, NameLikeAnAddressIsALocalFile) {
    testing::TempFolder dir;
    std::filesystem::copy_file(fixture("chain.osm"), dir.path() / "http:chain.osm");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::size_t rows = 0;
    EXPECT_NO_THROW(rows = importGantries("http:chain.osm").rows.size());
    std::filesystem::current_path(cwd);
    EXPECT_EQ(rows, 3u);
}

TEST(OsmImport, ExtractWithoutSectionsGivesNoRows) {
    testing::TempFolder dir;
    const auto path = dir.path() / "empty.osm";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<osm version=\"0.6\">\n  <node id=\"1\" lat=\"45\" lon=\"9\"/>\n</osm>\n";
    const ImportResult result = importGantries(path);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.summary.relations, 0u);
}

// ---- Into settings.ini ----------------------------------------------------------------------

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Entries = std::vector<std::pair<std::string, std::string>>;

class OsmIntoSettings : public ::testing::Test {
protected:
    testing::TempFolder dir;
    std::filesystem::path settings() const { return dir.path() / kSettingsFileName; }
    Entries entries(const std::string& section) const { return SettingsFile::open(settings()).entries(section); }
    void write(const std::string& text) const { std::ofstream(settings(), std::ios::binary) << text; }
};

TEST_F(OsmIntoSettings, RowsGoAfterTheUsersOwnAndEverythingElseStays) {
    write("[settaggi]\nvelmax=110\nenglish=1\nautos=1\n"
          "[positions]\nmine=11.818064;44.352975;113;1\nsaved 01/05/26 08:00:00=9.1;45.2;270;1\n"
          "osm-1=1.0;2.0;3;1\nOSM-77=1.0;2.0;3;0\nhome=9.2;45.3;90;0\n"
          "[logs]\n01/05/26 08:04:32=01/05/26 08:01:00;45.14;10.10;45.20;10.17;127;7;130\n"
          "[map]\nhost=maps.example.org\n");
    const auto before = [this] {
        std::map<std::string, Entries> all;
        for (const char* s : {"settaggi", "logs", "map"}) all[s] = entries(s);
        return all;
    }();

    const auto rows = importGantries(fixture("chain.osm")).rows;
    const SettingsUpdate update = writeGantryRows(settings(), rows);
    EXPECT_TRUE(update.written);
    EXPECT_EQ(update.removed, 2u);
    EXPECT_EQ(update.kept, 3u);
    EXPECT_EQ(update.added, 3u);

    const Entries expected = {
        {"mine", "11.818064;44.352975;113;1"},
        {"saved 01/05/26 08:00:00", "9.1;45.2;270;1"},
        {"home", "9.2;45.3;90;0"},
        {"osm-100-start", "9.000000;45.000000;90;1"},
        {"osm-101-start", "9.038112;45.000000;45;1"},
        {"osm-101-end", "9.065062;45.019088;45;0"},
    };
    EXPECT_EQ(entries("positions"), expected);
    for (const auto& [section, values] : before) EXPECT_EQ(entries(section), values) << section;

    // The program reads the rows ahead of its built-in table, the user's first.
    const GantryList list = LoadGantryList(readPositionRows(settings()));
    ASSERT_GE(list.size(), 6u);
    EXPECT_EQ(list.row(0), "11.818064;44.352975;113;1");
    EXPECT_EQ(list.row(3), "9.000000;45.000000;90;1");
    EXPECT_EQ(list.row(5), "9.065062;45.019088;45;0");
    EXPECT_EQ(list.size(), 6u + builtinGantryRows().size());

    // The same import again leaves the file as it is; another extract replaces the rows.
    const std::string saved = readFile(settings());
    EXPECT_FALSE(writeGantryRows(settings(), rows).written);
    EXPECT_EQ(readFile(settings()), saved);
    const SettingsUpdate again = writeGantryRows(settings(), importGantries(fixture("two_way.osm")).rows);
    EXPECT_EQ(again.removed, 3u);
    const Entries now = entries("positions");
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[2].first, "home");
    EXPECT_EQ(now[3].first, "osm-500-start");
    EXPECT_EQ(now[4].first, "osm-500-end");
    for (const auto& [section, values] : before) EXPECT_EQ(entries(section), values) << section;
}

TEST_F(OsmIntoSettings, FirstImportAddsToTheSectionInPlace) {
    const std::string head = "; my car\n\n[settaggi]\nvelmax=130\n\n[positions]\nmine=11.818064;44.352975;113;1\n";
    const std::string tail = "\n[logs]\nk=v\n";
    write(head + tail);
    const SettingsUpdate update = writeGantryRows(settings(), importGantries(fixture("oneway_reverse.osm")).rows);
    EXPECT_EQ(update.removed, 0u);
    EXPECT_EQ(update.added, 2u);
    EXPECT_EQ(readFile(settings()), head + "osm-810-start=8.004337;44.017723;190;1\nosm-810-end=8.000000;44.000000;190;0\n" + tail);
}

TEST_F(OsmIntoSettings, NewFileAndEmptyImport) {
    const SettingsUpdate update = writeGantryRows(settings(), importGantries(fixture("dual_carriageway.osm")).rows);
    EXPECT_TRUE(update.written);
    EXPECT_EQ(entries("positions").size(), 4u);
    // An extract without sections takes the earlier rows away and leaves the user's.
    write("[positions]\nmine=1;2;3;1\nosm-5=1;2;3;0\n");
    EXPECT_EQ(writeGantryRows(settings(), {}).removed, 1u);
    EXPECT_EQ(entries("positions"), (Entries{{"mine", "1;2;3;1"}}));
}

TEST_F(OsmIntoSettings, UnreadableFileIsLeftAlone) {
    std::filesystem::create_directory(settings());  // exists, cannot be read as a file
    EXPECT_THROW(writeGantryRows(settings(), importGantries(fixture("chain.osm")).rows), SettingsWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(settings()));
}

TEST_F(OsmIntoSettings, RepeatedUserKeysKeepEveryRow) {
    // The program reads every entry, also those whose key repeats one before it (in any case):
    // they stay as they are.
    write("[positions]\np=1;2;3;1\nP=4;5;6;0\np-2=7;8;9;1\nosm-9=0;0;0;0\np=10;11;12;1\n");
    writeGantryRows(settings(), {});
    const Entries expected = {{"p", "1;2;3;1"}, {"P", "4;5;6;0"}, {"p-2", "7;8;9;1"}, {"p", "10;11;12;1"}};
    EXPECT_EQ(entries("positions"), expected);
}

TEST_F(OsmIntoSettings, CommentsAndUnusableLinesKeepTheirPlaces) {
    // A comment before a row taken out stays before the next line that stays (the file is written
    // with a blank line before each comment).
    write("[positions]\n; checked 2025-06\nmine=1;2;3;1\n; the old camera\nosm-5=1;2;3;0\n;old=4;5;6;1\n"
          "no equals sign\nhome=9.2;45.3;90;0\n[logs]\nk=v\n");
    const auto rows = importGantries(fixture("oneway_reverse.osm")).rows;
    for (int n = 0; n < 2; ++n) writeGantryRows(settings(), rows);
    EXPECT_EQ(readFile(settings()),
              "[positions]\n\n; checked 2025-06\nmine=1;2;3;1\n\n; the old camera\n;old=4;5;6;1\nno equals sign\nhome=9.2;45.3;90;0\n"
              "osm-810-start=8.004337;44.017723;190;1\nosm-810-end=8.000000;44.000000;190;0\n\n[logs]\nk=v\n");
}

}  // namespace
}  // namespace sectavel::osm
