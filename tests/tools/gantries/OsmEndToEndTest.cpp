// From OpenStreetMap to the road: sectavel-gantries puts an extract's gantries, or those a local
// Overpass stand-in (overpass_server.py) answers with, into a program folder, then sectavel-cli
// replay drives along the data's carriageways.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geo/Geodesic.h"
#include "support/NmeaBuilder.h"
#include "support/OverpassServer.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

using nlohmann::json;

const std::filesystem::path kDual = std::filesystem::path(SECTAVEL_TEST_DATA) / "osm" / "dual_carriageway.osm";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun runProgram(const std::string& program, const std::string& args, const testing::TempFolder& scratch) {
    const auto out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
    const std::string command = "'" + program + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// ---- The extract's roads ----------------------------------------------------------------------

struct Point {
    double lat = 0.0, lon = 0.0;
};

class MapReader : public osmium::handler::Handler {
public:
    void node(const osmium::Node& node) { nodes[node.id()] = {node.location().lat(), node.location().lon()}; }
    void way(const osmium::Way& way) {
        auto& refs = ways[way.id()];
        for (const osmium::NodeRef& ref : way.nodes()) refs.push_back(ref.ref());
    }
    std::map<std::int64_t, Point> nodes;
    std::map<std::int64_t, std::vector<std::int64_t>> ways;
};

class Extract {
public:
    explicit Extract(const std::filesystem::path& file) {
        osmium::io::Reader reader{file.string()};
        osmium::apply(reader, map_);
        reader.close();
    }
    Point node(std::int64_t id) const { return map_.nodes.at(id); }
    std::vector<Point> road(std::int64_t wayId) const {
        std::vector<Point> points;
        for (const std::int64_t ref : map_.ways.at(wayId)) points.push_back(node(ref));
        return points;
    }

private:
    MapReader map_;
};

double metresBetween(const Point& a, const Point& b) { return 1000.0 * distanza(a.lon, a.lat, b.lon, b.lat); }

// The road drawn on past both ends, straight on along its first and last stretches.
std::vector<Point> drawnOn(std::vector<Point> road, double metres) {
    const auto beyond = [metres](const Point& from, const Point& to) {
        const double f = metres / metresBetween(from, to);
        return Point{to.lat + f * (to.lat - from.lat), to.lon + f * (to.lon - from.lon)};
    };
    const Point before = beyond(road[1], road[0]);
    const Point after = beyond(road[road.size() - 2], road.back());
    road.insert(road.begin(), before);
    road.push_back(after);
    return road;
}

// ---- A drive along a road -----------------------------------------------------------------------

// One receiver cycle a second at a steady speed along the road's nodes, from its first to its last,
// the course that of the stretch being driven.
struct Drive {
    std::string script;
    std::vector<Point> positions;  // of the block handed over at second s * 1000 + 500

    // Where the car was when an event came at t ms: the newest block the pass had.
    Point at(long t) const { return positions.at(static_cast<std::size_t>((t - 500) / 1000)); }
};

Drive driveAlong(const std::vector<Point>& road, double kmh) {
    Drive drive;
    std::ostringstream script;
    script << "!0 START\n";
    const double step = kmh / 3.6;
    double along = 0.0;  // metres into the current stretch
    std::size_t stretch = 0;
    for (int second = 0; stretch + 1 < road.size(); ++second) {
        along += step;
        double length = metresBetween(road[stretch], road[stretch + 1]);
        while (along >= length && stretch + 1 < road.size()) {
            along -= length;
            if (++stretch + 1 >= road.size()) break;
            length = metresBetween(road[stretch], road[stretch + 1]);
        }
        if (stretch + 1 >= road.size()) break;
        const Point& a = road[stretch];
        const Point& b = road[stretch + 1];
        const double f = along / length;
        const Point here{a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon)};
        double dist = 0.0, course = 0.0, back = 0.0;
        DistDirs_WGS84(a.lat, a.lon, b.lat, b.lon, dist, course, back);
        drive.positions.push_back(here);
        script << "@" << second * 1000 + 500 << "\n"
               << testing::gsaSentence("0.9") << "\n"
               << testing::rmcSentence(here.lat, here.lon, kmh, course) << "\n";
    }
    drive.script = script.str();
    return drive;
}

// ---- The replay -------------------------------------------------------------------------------

struct Replay {
    ProgramRun run;
    std::vector<json> events;

    std::vector<json> of(const std::string& kind, const std::string& field = "", const std::string& value = "") const {
        std::vector<json> found;
        for (const json& e : events)
            if (e["event"] == kind && (field.empty() || (e.contains(field) && e[field] == value))) found.push_back(e);
        return found;
    }
};

Replay replay(const Drive& drive, const std::filesystem::path& folder, const testing::TempFolder& scratch) {
    const auto input = scratch.path() / "drive.replay";
    std::ofstream(input, std::ios::binary) << drive.script;
    Replay r;
    r.run = runProgram(SECTAVEL_CLI, "replay --format json --dir " + quoted(folder) + " " + quoted(input), scratch);
    std::istringstream lines(r.run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') r.events.push_back(json::parse(line));
    return r;
}

std::vector<std::string> recordFields(const json& record) {
    std::vector<std::string> fields;
    std::stringstream value(record["value"].get<std::string>());
    for (std::string f; std::getline(value, f, ';');) fields.push_back(f);
    return fields;
}

constexpr const char* kStartBanner = "Identified start plant. Speed Monitoring Launched!";
constexpr const char* kEndBanner = "Identified end plant. Speed Monitoring suspended";
constexpr const char* kStartSound = "sounds/passaggioTutor.WAV";
constexpr const char* kEndSound = "sounds/fineTutor.WAV";

class OsmEndToEnd : public ::testing::Test {
protected:
    testing::TempFolder folder, scratch;
    Extract extract{kDual};

    void SetUp() override {
        // The user's settings and one gantry of their own, far from this road.
        std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\n"
                                                      << "[positions]\nmine=11.818064;44.352975;113;1\n";
        const ProgramRun import = runProgram(SECTAVEL_GANTRIES, "import " + quoted(kDual) + " --into " + quoted(folder.path()), scratch);
        ASSERT_EQ(import.status, 0) << import.err;
        ASSERT_NE(import.out.find("Rows: 4 (2 start, 2 end)"), std::string::npos) << import.out;
        ASSERT_NE(import.out.find("© OpenStreetMap contributors"), std::string::npos) << import.out;
        ASSERT_NE(import.out.find("1 of your own rows kept"), std::string::npos) << import.out;
    }

    // Each event of the given kind came while the car was within 200 m of the gantry (the
    // passage radius), and there was exactly one.
    void expectOnceAt(const Replay& r, const Drive& drive, const char* sound, std::int64_t gantry) const {
        const auto events = r.of("sound", "file", sound);
        ASSERT_EQ(events.size(), 1u) << sound;
        const double metres = metresBetween(drive.at(events[0]["t"].get<long>()), extract.node(gantry));
        EXPECT_LT(metres, 200.0) << sound << " at node " << gantry;
    }
};

TEST_F(OsmEndToEnd, NorthboundSectionStartsEndsAndIsRecorded) {
    const Drive drive = driveAlong(extract.road(100), 120.0);
    ASSERT_GT(drive.positions.size(), 280u);  // 10 km
    const Replay r = replay(drive, folder.path(), scratch);
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    EXPECT_EQ(r.of("banner", "text", kStartBanner).size(), 1u);
    EXPECT_EQ(r.of("banner", "text", kEndBanner).size(), 1u);
    expectOnceAt(r, drive, kStartSound, 105);
    expectOnceAt(r, drive, kEndSound, 117);

    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    const auto fields = recordFields(records[0]);
    ASSERT_EQ(fields.size(), 8u);
    // Start and end within a few samples of the gantries at km 2 and km 8.
    EXPECT_NEAR(std::stod(fields[1]), extract.node(105).lat, 0.003);
    EXPECT_NEAR(std::stod(fields[3]), extract.node(117).lat, 0.003);
    EXPECT_EQ(fields[6], "6");  // whole kilometres
    EXPECT_NE(readFile(folder.path() / "settings.ini").find("[logs]"), std::string::npos);
}

TEST_F(OsmEndToEnd, OtherCarriagewayFiresOnlyItsOwnGantries) {
    // Southbound, past the northbound end (km 8) and start (km 2) gantries 30 m away: only the
    // southbound section, from km 7 to km 1, starts and ends.
    const Drive drive = driveAlong(extract.road(200), 120.0);
    const Replay r = replay(drive, folder.path(), scratch);
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    expectOnceAt(r, drive, kStartSound, 215);
    expectOnceAt(r, drive, kEndSound, 203);
    for (const json& e : r.of("banner")) {
        const Point car = drive.at(e["t"].get<long>());
        EXPECT_GT(metresBetween(car, extract.node(105)), 400.0) << e.dump();
        EXPECT_GT(metresBetween(car, extract.node(117)), 400.0) << e.dump();
    }
    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    const auto fields = recordFields(records[0]);
    EXPECT_NEAR(std::stod(fields[1]), extract.node(215).lat, 0.003);
    EXPECT_NEAR(std::stod(fields[3]), extract.node(203).lat, 0.003);
}

// The section's maxspeed (130 on the relation) judges the section, over the driver's own 150: the
// replay's table of monitored sections gives the section's limit and finds it exceeded at 140 km/h.
TEST_F(OsmEndToEnd, SectionIsJudgedAgainstItsOwnLimit) {
    std::string settings = readFile(folder.path() / "settings.ini");
    settings.replace(settings.find("velmax=130"), 10, "velmax=150");
    std::ofstream(folder.path() / "settings.ini", std::ios::binary) << settings;
    ASSERT_NE(settings.find("osm-1000-start=11.308615;44.516911;20;1;130"), std::string::npos) << settings;

    const Drive drive = driveAlong(extract.road(100), 140.0);
    const auto input = scratch.path() / "drive.replay";
    std::ofstream(input, std::ios::binary) << drive.script;
    const ProgramRun run = runProgram(SECTAVEL_CLI, "replay --dir " + quoted(folder.path()) + " " + quoted(input), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t table = run.out.find("Monitored sections\n");
    ASSERT_NE(table, std::string::npos) << run.out;
    std::istringstream rows(run.out.substr(table));
    std::vector<std::vector<std::string>> cells;
    for (std::string line; std::getline(rows, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty() && row[0] == "1") cells.push_back(row);
    }
    ASSERT_EQ(cells.size(), 1u) << run.out.substr(table);
    // #, start (date, time), end (date, time), distance, average, limit, exceeded, time above
    ASSERT_GE(cells[0].size(), 9u) << run.out.substr(table);
    EXPECT_EQ(cells[0][7], "130") << run.out.substr(table);
    EXPECT_EQ(cells[0][8], "yes") << run.out.substr(table);
    // The driver's own limit is back after the section and is what the settings keep.
    EXPECT_NE(readFile(folder.path() / "settings.ini").find("velmax=150"), std::string::npos);
}

// An update from Overpass, then a drive through the section it found. The section's from is the
// warning sign 1 km before the start camera and its to stands 1.2 km past the end camera: the
// gantries are the device cameras, where the section starts and ends; the sign shows the
// section's maxspeed (90) while it runs and the driver's 130 before and after.
TEST(OsmUpdateEndToEnd, TheSectionRunsBetweenItsCamerasUnderItsOwnLimit) {
    testing::TempFolder folder, scratch, serverLog;
    const testing::OverpassServer server(serverLog.path() / "requests.jsonl");
    std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\n";
    const ProgramRun update = runProgram(SECTAVEL_GANTRIES,
                                         "update --area IT --into " + quoted(folder.path()) + " --server " +
                                             server.url("ok/warning_sign_section.osm"),
                                         scratch);
    ASSERT_EQ(update.status, 0) << update.err;
    ASSERT_EQ(server.requests().size(), 1u);

    const Extract data(std::filesystem::path(SECTAVEL_TEST_DATA) / "overpass" / "warning_sign_section.osm");
    const Point startCamera = data.node(2), endCamera = data.node(7);
    const Drive drive = driveAlong(drawnOn(data.road(500), 1500.0), 110.0);
    const Replay r = replay(drive, folder.path(), scratch);
    ASSERT_EQ(r.run.status, 0) << r.run.err;

    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u) << r.run.out;
    const auto fields = recordFields(records[0]);
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_LT(metresBetween({std::stod(fields[1]), std::stod(fields[2])}, startCamera), 30.0) << records[0].dump();
    EXPECT_LT(metresBetween({std::stod(fields[3]), std::stod(fields[4])}, endCamera), 30.0) << records[0].dump();
    EXPECT_EQ(fields[6], "6");  // whole kilometres between the cameras

    // The sign, tick by tick: 130 until the section starts, 90 while it runs, 130 once it ended.
    std::string phase = "before";
    std::map<std::string, std::set<std::string>> signs;
    for (const json& tick : r.of("tick")) {
        if (tick["MonitoringActive"] == true) phase = "in";
        else if (phase == "in") phase = "after";
        signs[phase].insert(tick["maxspeed"].get<std::string>());
    }
    EXPECT_EQ(signs["before"], std::set<std::string>{"130"});
    EXPECT_EQ(signs["in"], std::set<std::string>{"90"});
    EXPECT_EQ(signs["after"], std::set<std::string>{"130"});
}

TEST(OsmCommandLine, RowsOnStandardOutputAndTheSummaryApart) {
    testing::TempFolder scratch;
    const ProgramRun run = runProgram(SECTAVEL_GANTRIES, "import " + quoted(std::filesystem::path(SECTAVEL_TEST_DATA) / "osm" / "chain.osm"), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "9.000000;45.000000;90;1\n9.038112;45.000000;45;1\n9.065062;45.019088;45;0\n");
    EXPECT_NE(run.err.find("Relations read: 2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("© OpenStreetMap contributors"), std::string::npos) << run.err;
}

TEST(OsmCommandLine, SettingsThatCannotBeWrittenFailTheImport) {
    testing::TempFolder folder, scratch;
    std::filesystem::create_directory(folder.path() / "settings.ini");
    const ProgramRun run = runProgram(SECTAVEL_GANTRIES, "import " + quoted(kDual) + " --into " + quoted(folder.path()), scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("settings.ini"), std::string::npos) << run.err;
}

TEST(OsmCommandLine, BadUsageIsRefused) {
    testing::TempFolder scratch;
    struct Case {
        std::string args, expect;
    } cases[] = {
        {"import " + quoted(kDual) + " --bbox 1,2,3", "--bbox"},
        {"import " + quoted(kDual) + " --bbox 3,2,1,4", "--bbox"},
        {"import " + quoted(kDual) + " --into /nonexistent/folder", "not a folder"},
        {"import /nonexistent/extract.osm.pbf", "/nonexistent/extract.osm.pbf"},
        {"import -", "must be a file"},
        {"import", "FILE"},
        {"export " + quoted(kDual), "subcommand"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(SECTAVEL_GANTRIES, c.args, scratch);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.err.find(c.expect), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << c.args;
    }
}

}  // namespace
}  // namespace sectavel
