// sectavel-cli replay --report and --gpx on the demo drive, with the limit lowered to 120 km/h so
// that its section ends above the limit: the page and the track against the replay's own events,
// the page in a real browser, the track read back by gpsbabel.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/SplitString.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool have(const std::string& program) { return run("command -v " + program + " >/dev/null 2>&1") == 0; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // gpsbabel's CSV ends lines with CR LF
        out.push_back(line);
    }
    return out;
}

// The demo's folder copied, its limit lowered so that the section's final average (127) is above it.
struct DemoRun {
    testing::TempFolder scratch;
    fs::path dir = scratch.path() / "demo";
    fs::path page = scratch.path() / "drive.html";
    fs::path gpx = scratch.path() / "drive.gpx";
    int status = -1;
    std::vector<json> events;
    std::string err;

    explicit DemoRun(const std::string& extraArgs = "") {
        fs::copy(fs::path(SECTAVEL_SOURCE_DIR) / "resources/demo", dir, fs::copy_options::recursive);
        std::string settings = readFile(dir / "settings.ini");
        settings.replace(settings.find("velmax=130"), 10, "velmax=120");
        std::ofstream(dir / "settings.ini", std::ios::binary) << settings;
        const fs::path out = scratch.path() / "out.jsonl", errFile = scratch.path() / "err.txt";
        status = run(std::string("'") + SECTAVEL_CLI + "' replay --format json --dir '" + dir.string() + "' " +
                     (extraArgs.empty() ? "--report '" + page.string() + "' --gpx '" + gpx.string() + "'" : extraArgs) +
                     " '" + (dir / "demo-drive.replay").string() + "' >'" + out.string() + "' 2>'" + errFile.string() + "'");
        for (const std::string& line : lines(readFile(out)))
            if (!line.empty()) events.push_back(json::parse(line));
        err = readFile(errFile);
    }
};

const DemoRun& demo() {
    static const DemoRun run;
    return run;
}

std::string spanText(const std::string& page, const std::string& cls) {
    std::smatch m;
    const std::regex span("<span class=\"" + cls + "\">([^<]*)</span>");
    return std::regex_search(page, m, span) ? m[1].str() : std::string("(none)");
}

TEST(DriveReportEndToEndTest, PageTellsWhatTheReplaySaw) {
    const DemoRun& d = demo();
    ASSERT_EQ(d.status, 0) << d.err;
    const std::string page = readFile(d.page);

    // The replay's own numbers: the journey record of the section, and the last pass inside it.
    std::vector<std::string> record;
    std::string recordLine;
    double lastDistance = -1.0;
    for (const json& e : d.events) {
        if (e["event"] == "record") {
            record = SplitString(e["value"].get<std::string>(), ';');
            recordLine = e["key"].get<std::string>() + "=" + e["value"].get<std::string>();
        }
        // The end gantry's line is crossed at 278.1 s; the passes after it, until the track
        // around it is judged, still count on.
        if (e["event"] == "tick" && e["MonitoringActive"] == true && e["t"].get<long>() <= 278000)
            lastDistance = e["TotalDistance"].get<double>();
    }
    ASSERT_EQ(record.size(), 8u);
    ASSERT_GT(lastDistance, 5.0);

    EXPECT_EQ(spanText(page, "average"), record[5]);
    EXPECT_EQ(spanText(page, "limit"), "120");
    // The section ends on the end gantry's line, crossed within a second after the last pass
    // inside it: the page's distance is the record's, a few tens of metres on.
    const double pageDistance = std::stod(spanText(page, "distance"));
    EXPECT_GT(pageDistance, lastDistance);
    EXPECT_LT(pageDistance, lastDistance + 0.04);
    EXPECT_EQ(std::lround(pageDistance), std::stol(record[6]));
    EXPECT_NE(page.find("<tr id=\"summary-section-1\" class=\"fined\">"), std::string::npos);
    EXPECT_NE(page.find("above the limit: fined"), std::string::npos);
    EXPECT_NE(page.find("<dd id=\"drive-sections\">1</dd>"), std::string::npos);
    // The journey record in figures, not its raw line.
    const auto noteAt = page.find("<p class=\"note record\">");
    ASSERT_NE(noteAt, std::string::npos);
    const std::string note = page.substr(noteAt, page.find("</p>", noteAt) - noteAt);
    EXPECT_NE(note.find("<span class=\"distance\">" + record[6] + "</span> km, average <span class=\"average\">" +
                        record[5] + "</span> km/h"),
              std::string::npos)
        << note;
    EXPECT_EQ(page.find(recordLine), std::string::npos) << recordLine;

    // The section's chart, shaded where the average was above 120.
    const auto chartAt = page.find("<svg id=\"section-1-chart\"");
    ASSERT_NE(chartAt, std::string::npos);
    const std::string chart = page.substr(chartAt, page.find("</svg>", chartAt) - chartAt);
    EXPECT_NE(chart.find("<rect class=\"above\""), std::string::npos);
    EXPECT_NE(chart.find("Start gantry"), std::string::npos);
    EXPECT_NE(chart.find("End gantry"), std::string::npos);
}

TEST(DriveReportEndToEndTest, BrowserDrawsThePage) {
    if (!have("chromium")) GTEST_SKIP() << "chromium is not installed";
    const DemoRun& d = demo();
    ASSERT_EQ(d.status, 0) << d.err;
    testing::TempFolder profile;
    const std::string browser = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir='" +
                                profile.path().string() + "' ";
    const std::string url = "file://" + d.page.string();

    const fs::path dom = profile.path() / "dom.html";
    ASSERT_EQ(run("timeout 120 " + browser + "--dump-dom '" + url + "' >'" + dom.string() + "' 2>/dev/null"), 0);
    const std::string shownDom = readFile(dom);
    EXPECT_NE(shownDom.find("id=\"section-1-chart\""), std::string::npos);
    EXPECT_NE(shownDom.find("id=\"section-1-chart-phone\""), std::string::npos);
    EXPECT_NE(shownDom.find("<rect class=\"above\""), std::string::npos);

    for (const int width : {1280, 390}) {
        SCOPED_TRACE(width);
        const fs::path shot = profile.path() / ("shot-" + std::to_string(width) + ".png");
        ASSERT_EQ(run("timeout 120 " + browser + "--screenshot='" + shot.string() + "' --window-size=" +
                      std::to_string(width) + ",1600 '" + url + "' >/dev/null 2>&1"),
                  0);
        ASSERT_TRUE(fs::exists(shot));
        // A drawn page has many colours (lines, shading, anti-aliased text); a blank one a few.
        const fs::path colours = profile.path() / "colours.txt";
        ASSERT_EQ(run("identify -format %k '" + shot.string() + "' >'" + colours.string() + "'"), 0);
        EXPECT_GT(std::stoi(readFile(colours)), 100);
    }
}

TEST(DriveReportEndToEndTest, GpsbabelReadsTheTrack) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const DemoRun& d = demo();
    ASSERT_EQ(d.status, 0) << d.err;

    // The usable fixes: the receiver's cycles with a valid $GPRMC (the demo's HDOP is good
    // throughout) handed over before STOP.
    std::size_t usable = 0;
    std::int64_t blockAt = 0, stopAt = -1;
    for (const std::string& line : lines(readFile(d.dir / "demo-drive.replay"))) {
        if (line.rfind("@", 0) == 0) blockAt = std::stoll(line.substr(1));
        if (line.find(" STOP") != std::string::npos && line.rfind("!", 0) == 0) stopAt = std::stoll(line.substr(1));
        const auto fields = SplitString(line, ',');
        if (fields.size() > 2 && fields[0] == "$GPRMC" && fields[2] == "A" && (stopAt < 0 || blockAt < stopAt)) ++usable;
    }
    ASSERT_GT(usable, 200u);

    const fs::path out = d.scratch.path() / "track.csv";
    ASSERT_EQ(run("gpsbabel -t -i gpx -f '" + d.gpx.string() + "' -o unicsv -F '" + out.string() + "'"), 0);
    const auto track = lines(readFile(out));
    ASSERT_FALSE(track.empty());
    EXPECT_EQ(track[0], "No,Latitude,Longitude,Notes,Date,Time");
    EXPECT_EQ(track.size() - 1, usable);
    // Times in UTC, one a second, the speed as shown in the notes.
    EXPECT_NE(track[1].find(",\"0 km/h\","), std::string::npos) << track[1];

    ASSERT_EQ(run("gpsbabel -i gpx -f '" + d.gpx.string() + "' -o unicsv -F '" + out.string() + "'"), 0);
    const std::string waypoints = readFile(out);
    for (const char* name : {"\"Start gantry\"", "\"End gantry\"", "\"Start of section 1\"",
                             "\"End of section 1: 127 km/h\",\"Average 127 km/h, Limit 120 km/h"})
        EXPECT_NE(waypoints.find(name), std::string::npos) << name << "\n" << waypoints;
}

TEST(DriveReportEndToEndTest, FileThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* name;
        bool reportFails;
    };
    for (const Case& c : {Case{"report", true}, Case{"gpx", false}}) {
        SCOPED_TRACE(c.name);
        testing::TempFolder place;
        const fs::path missing = place.path() / "no such folder" / "drive.file";
        const fs::path good = place.path() / "drive.good";
        const std::string args = c.reportFails ? "--report '" + missing.string() + "' --gpx '" + good.string() + "'"
                                               : "--report '" + good.string() + "' --gpx '" + missing.string() + "'";
        const DemoRun d(args);
        EXPECT_EQ(d.status, 1);
        EXPECT_NE(d.err.find("sectavel-cli replay: cannot write " + missing.string()), std::string::npos) << d.err;
        // The replay ran to its end and the other file was written.
        ASSERT_FALSE(d.events.empty());
        EXPECT_EQ(d.events.back()["event"], "command");
        EXPECT_EQ(d.events.back()["name"], "EXIT");
        EXPECT_GT(fs::file_size(good), 1000u);
        EXPECT_FALSE(fs::exists(missing.parent_path()));
    }
}

// The replay of a script with --report: the rows of the replay's table of monitored sections
// ("  1  2026-01-05 08:01:05  2026-01-05 08:04:38  7.501  127  130  no  2:21") and the page.
struct TableAndPage {
    std::vector<std::vector<std::string>> table;
    std::string html, out;
};

TableAndPage replayWithReport(const testing::TempFolder& dir, const std::string& script) {
    TableAndPage r;
    const fs::path input = dir.path() / "drive.replay", page = dir.path() / "drive.html", out = dir.path() / "out.txt";
    std::ofstream(input) << script;
    EXPECT_EQ(run(std::string("'") + SECTAVEL_CLI + "' replay --dir '" + dir.path().string() + "' --report '" +
                  page.string() + "' '" + input.string() + "' >'" + out.string() + "' 2>&1"),
              0);
    r.out = readFile(out);
    bool inTable = false;
    for (const std::string& line : lines(r.out)) {
        if (line == "Monitored sections") inTable = true;
        std::istringstream words(line);
        std::vector<std::string> cells{std::istream_iterator<std::string>(words), {}};
        if (inTable && cells.size() == 10 && std::isdigit(static_cast<unsigned char>(cells[0][0])))
            r.table.push_back(cells);
    }
    r.html = readFile(page);
    return r;
}

// Each section of the page has the average, limit, distance and verdict of the table's row, and
// the way it ended.
void expectPageAsTable(const TableAndPage& r, const std::string& howEnded) {
    for (std::size_t i = 0; i < r.table.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::string k = std::to_string(i + 1);
        const auto rowAt = r.html.find("<tr id=\"summary-section-" + k + "\"");
        ASSERT_NE(rowAt, std::string::npos);
        const std::string row = r.html.substr(rowAt, r.html.find("</tr>", rowAt) - rowAt);
        EXPECT_EQ(spanText(row, "average"), r.table[i][6]);
        EXPECT_EQ(spanText(row, "limit"), r.table[i][7]);
        EXPECT_EQ(spanText(row, "distance"), r.table[i][5]);
        EXPECT_NE(row.find(r.table[i][8] == "yes" ? "above the limit: fined" : "within the limit"), std::string::npos);
        EXPECT_NE(row.find(howEnded), std::string::npos) << row;
        EXPECT_NE(r.html.find("<svg id=\"section-" + k + "-chart\""), std::string::npos);
    }
}

// 200 s north along 11.3 degrees east from 44.5 north: 100 km/h, then 150 from the hundredth
// second, the speed moving evenly within it; afterSecond99 goes into the script after that
// second's fix.
std::string speedStepDrive(const std::string& afterSecond99 = "") {
    std::ostringstream script;
    script << "!0 START\n";
    double metres = 0.0, lastKmh = 100.0;
    for (int second = 0; second < 200; ++second) {
        const double kmh = second < 100 ? 100.0 : 150.0;
        metres += (lastKmh + kmh) / 2.0 / 3.6;
        lastKmh = kmh;
        script << "@" << second * 1000 + 500 << "\n"
               << testing::fixBlock(44.5 + metres / 111'134.0, 11.3, kmh, 0.0, "0.9") << "\n";
        if (second == 99) script << afterSecond99;
    }
    return script.str();
}

// With automatic search off a section runs from START to STOP: two of them, the second faster,
// give the same averages and verdicts on the page as in the replay's table.
TEST(DriveReportEndToEndTest, SectionsFromStartToStop) {
    testing::TempFolder dir;
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=0\n";
    const TableAndPage r = replayWithReport(dir, speedStepDrive("!99700 STOP\n!99800 START\n"));
    ASSERT_EQ(r.table.size(), 2u) << r.out;
    expectPageAsTable(r, "at STOP or at the end of the drive");
    EXPECT_EQ(r.table[0][8], "no");
    EXPECT_EQ(r.table[1][8], "yes");
}

// Start gantries in a row (one section's end gantry the next one's start), then an end gantry:
// the page has a section for each stretch, from line to line, as the table has them, each as long
// as the road between its gantries.
TEST(DriveReportEndToEndTest, ChainedSectionsFromLineToLine) {
    testing::TempFolder dir;
    auto row = [](double metres, int kind) {
        return "11.300000;" + std::to_string(44.5 + metres / 111'134.0) + ";0;" + std::to_string(kind);
    };
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\n[positions]\ns1=" << row(1000, 1)
                                               << "\ns2=" << row(3000, 1) << "\ne=" << row(5500, 0) << "\n";
    const TableAndPage r = replayWithReport(dir, speedStepDrive());
    ASSERT_EQ(r.table.size(), 2u) << r.out;
    expectPageAsTable(r, "at the end gantry");
    EXPECT_NEAR(std::stod(r.table[0][5]), 2.0, 0.002);
    EXPECT_NEAR(std::stod(r.table[1][5]), 2.5, 0.002);
}

// A car that passes the start gantry and drives on north while the section's end gantry stands
// 2.4 km off to the east: once it has moved well away from the end gantry the stretch is closed
// as left before its end. The page lists it with its figures and no verdict, as the table does.
TEST(DriveReportEndToEndTest, StretchLeftBeforeItsEndGantryHasNoVerdict) {
    testing::TempFolder dir;
    std::ofstream(dir.path() / "settings.ini")
        << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\n[positions]\ns=11.300000;"
        << std::to_string(44.5 + 1000 / 111'134.0) << ";0;1\ne=11.330000;" << std::to_string(44.5 + 3000 / 111'134.0)
        << ";0;0\n";
    const TableAndPage r = replayWithReport(dir, speedStepDrive());
    EXPECT_NE(r.out.find("left before the end gantry"), std::string::npos) << r.out;
    const auto rowAt = r.html.find("<tr id=\"summary-section-1\"");
    ASSERT_NE(rowAt, std::string::npos) << r.out;
    EXPECT_EQ(r.html.find("<tr id=\"summary-section-2\""), std::string::npos);
    const std::string row = r.html.substr(rowAt, r.html.find("</tr>", rowAt) - rowAt);
    EXPECT_NE(row.find("class=\"verdict\">left before the end gantry</td>"), std::string::npos) << row;
    EXPECT_NE(row.find("class=\"ok\""), std::string::npos) << row;
    EXPECT_NE(row.find("(once the car had left the section)"), std::string::npos) << row;
    EXPECT_EQ(r.html.find("above the limit: fined"), std::string::npos);
}

// The page and the track replace only a regular file (or the file a link names): a FIFO, a folder,
// a link to a device or to the program's own standard output is refused before the drive is
// replayed, and stays what it was.
TEST(DriveReportEndToEndTest, TargetThatIsNoRegularFileIsRefused) {
    testing::TempFolder place;
    const fs::path input = place.path() / "drive.replay";
    {
        std::ofstream script(input);
        script << "!0 START\n";
        for (int second = 0; second < 5; ++second)
            script << "@" << second * 1000 + 500 << "\n" << testing::fixBlock(44.5 + second * 0.0003, 11.3, 110.0, 0.0, "0.9") << "\n";
    }
    const fs::path fifo = place.path() / "fifo", folder = place.path() / "folder", toNull = place.path() / "to-null",
                   toNothing = place.path() / "to-nothing", toFile = place.path() / "to-file",
                   file = place.path() / "file.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // A device of the test's own (never the system's: a fault would replace it), where it may be made.
    const bool haveDevice = ::mknod((place.path() / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    fs::create_symlink(place.path() / "null", toNull);
    fs::create_symlink(place.path() / "missing", toNothing);
    std::ofstream(file) << "old";
    fs::create_symlink(file, toFile);

    struct Case {
        const char* option;
        std::string target;
        const char* kind;
    };
    std::vector<Case> cases = {
        {"--report", fifo.string(), "is a FIFO (named pipe), not a regular file"},
        {"--gpx", fifo.string(), "is a FIFO (named pipe), not a regular file"},
        {"--report", folder.string(), "is a folder, not a regular file"},
        {"--report", "/proc/self/fd/1", "is a link to a FIFO (named pipe), not a regular file"},  // the pipe to cat
        {"--gpx", toNothing.string(), "is a link to nothing"},
    };
    if (haveDevice) cases.push_back({"--gpx", toNull.string(), "is a link to a character device, not a regular file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.target);
        const fs::path out = place.path() / "out.txt", err = place.path() / "err.txt",
                       status = place.path() / "status.txt";
        ASSERT_EQ(run("{ '" + std::string(SECTAVEL_CLI) + "' replay " + c.option + " '" + c.target + "' '" +
                      input.string() + "' 2>'" + err.string() + "'; echo $? >'" + status.string() + "'; } | cat >'" +
                      out.string() + "'"),
                  0);
        EXPECT_EQ(readFile(status), "1\n");
        EXPECT_NE(readFile(err).find("sectavel-cli replay: " + std::string(c.option) + ": " + c.target + " " + c.kind),
                  std::string::npos)
            << readFile(err);
        EXPECT_EQ(readFile(out), "");  // refused before the drive: no events, no page on standard output
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(toNull)));
    if (haveDevice) {
        EXPECT_TRUE(fs::is_character_file(fs::status(toNull)));
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(toNothing)));

    // A link to a regular file: the file it names is replaced by the page, the link stays.
    EXPECT_EQ(run(std::string("'") + SECTAVEL_CLI + "' replay --report '" + toFile.string() + "' '" + input.string() +
                  "' >/dev/null 2>&1"),
              0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(toFile)));
    EXPECT_NE(readFile(file).find("<html"), std::string::npos);
}

}  // namespace
// A receiver that sends each cycle's GSA before its RMC (a real drive so reordered): the replay,
// the page and the track count one usable fix for each cycle with a valid RMC and its GSA.
TEST(DriveReportEndToEndTest, GsaBeforeRmcLosesNoFix) {
    const fs::path capture = fs::path(SECTAVEL_TEST_DATA) / "replay/reno_gsa_first.nmea";
    std::size_t validRmc = 0, gsa = 0;
    for (const std::string& line : lines(readFile(capture))) {
        const auto fields = SplitString(line, ',');
        if (fields.size() > 2 && fields[0] == "$GPRMC" && fields[2] == "A") ++validRmc;
        if (!fields.empty() && fields[0] == "$GPGSA") ++gsa;
    }
    ASSERT_EQ(gsa, validRmc);  // one of each a cycle
    testing::TempFolder scratch;
    const fs::path page = scratch.path() / "drive.html", gpx = scratch.path() / "drive.gpx",
                   out = scratch.path() / "out.jsonl";
    ASSERT_EQ(run(std::string("'") + SECTAVEL_CLI + "' replay --format json --report '" + page.string() + "' --gpx '" +
                  gpx.string() + "' '" + capture.string() + "' >'" + out.string() + "' 2>/dev/null"),
              0);
    bool fixed = false;
    for (const std::string& line : lines(readFile(out))) {
        const json e = json::parse(line);
        if (e["event"] != "tick") continue;
        if (fixed) {
            EXPECT_GT(e["signal"].get<int>(), 0) << line;
        }
        fixed = fixed || e["signal"].get<int>() > 0;
    }
    EXPECT_TRUE(fixed);
    std::smatch m;
    const std::string html = readFile(page);
    ASSERT_TRUE(std::regex_search(html, m, std::regex("id=\"drive-fixes\">([0-9]+)<")));
    EXPECT_EQ(std::stoul(m[1].str()), validRmc);
    EXPECT_NE(html.find("<dd id=\"drive-date\">2005-09-26</dd>"), std::string::npos);  // the log's, not --start's
    const std::string track = readFile(gpx);
    std::size_t points = 0;
    for (std::size_t at = track.find("<trkpt "); at != std::string::npos; at = track.find("<trkpt ", at + 1)) ++points;
    EXPECT_EQ(points, validRmc);
}

// Gantries close together: an end gantry with the next start gantry just before or after it. A
// start and an end found in the same pass, or one right after the other, make no section: the
// page and the replay's table list the same sections, with the same times, distances and averages.
TEST(DriveReportEndToEndTest, PageAndTableAgreeWhereGantriesStandClose) {
    for (const int nextStart : {3970, 4250}) {
        SCOPED_TRACE(nextStart);
        testing::TempFolder dir;
        const auto row = [](double metres, int kind) {
            char text[80];
            std::snprintf(text, sizeof text, "11.300000;%.6f;0;%d", 44.5 + metres / 111'134.0, kind);
            return std::string(text);
        };
        std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\n[positions]\n"
                                                   << "a=" << row(2000, 1) << "\nb=" << row(4000, 0) << "\nc="
                                                   << row(nextStart, 1) << "\nd=" << row(6000, 0) << "\n";
        std::ostringstream script;
        script << "!0 START\n";
        for (int second = 0; second < 200; ++second)
            script << "@" << second * 1000 + 500 << "\n"
                   << testing::fixBlock(44.5 + (second + 1) * 130.0 / 3.6 / 111'134.0, 11.3, 130.0, 0.0, "0.9") << "\n";
        const fs::path input = dir.path() / "drive.replay", page = dir.path() / "drive.html", out = dir.path() / "out.txt";
        std::ofstream(input) << script.str();
        ASSERT_EQ(run(std::string("'") + SECTAVEL_CLI + "' replay --dir '" + dir.path().string() + "' --report '" +
                      page.string() + "' '" + input.string() + "' >'" + out.string() + "' 2>&1"),
                  0)
            << readFile(out);
        std::vector<std::vector<std::string>> table;
        bool inTable = false;
        for (const std::string& line : lines(readFile(out))) {
            if (line == "Monitored sections") inTable = true;
            std::istringstream words(line);
            std::vector<std::string> cells{std::istream_iterator<std::string>(words), {}};
            if (inTable && cells.size() == 10 && std::isdigit(static_cast<unsigned char>(cells[0][0])))
                table.push_back(cells);
        }
        ASSERT_EQ(table.size(), 2u) << readFile(out);
        const std::string html = readFile(page);
        EXPECT_EQ(html.find("<tr id=\"summary-section-3\""), std::string::npos);
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const auto rowAt = html.find("<tr id=\"summary-section-" + std::to_string(i + 1) + "\"");
            ASSERT_NE(rowAt, std::string::npos);
            const std::string tr = html.substr(rowAt, html.find("</tr>", rowAt) - rowAt);
            EXPECT_GT(std::stod(table[i][5]), 1.5);
            EXPECT_EQ(spanText(tr, "distance"), table[i][5]);
            EXPECT_EQ(spanText(tr, "average"), table[i][6]);
            EXPECT_NE(tr.find(">" + table[i][2] + "<"), std::string::npos) << tr;  // the start
            EXPECT_NE(tr.find(">" + table[i][4] + " <"), std::string::npos) << tr;  // the end
        }
    }
}

}  // namespace sectavel
