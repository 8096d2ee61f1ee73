// sectavel-cli replay as a user runs it: scripted drives in, events out.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/SplitString.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

using nlohmann::json;

struct ReplayRun {
    int status = -1;
    std::vector<json> events;
    std::string out, err;

    std::vector<json> of(const std::string& kind) const {
        std::vector<json> found;
        for (const json& e : events)
            if (e["event"] == kind) found.push_back(e);
        return found;
    }
    bool has(const std::string& kind, const std::string& field, const std::string& value) const {
        for (const json& e : of(kind))
            if (e.contains(field) && e[field] == value) return true;
        return false;
    }
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with args, the script in a file; standard output and error are captured.
// environment is put before the command ("TZ=Europe/Rome").
ReplayRun replay(const std::string& script, const std::string& args, const testing::TempFolder& scratch,
                 const std::string& environment = "") {
    const auto input = scratch.path() / "input.replay";
    std::ofstream(input, std::ios::binary) << script;
    const auto out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
    const std::string command = environment + " '" + SECTAVEL_CLI + "' replay " + args + " '" + input.string() + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    ReplayRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') run.events.push_back(json::parse(line));
    return run;
}

// A straight northbound carriageway near 44.5 N 11.3 E. Positions are metres along it.
constexpr double kLat0 = 44.50, kLon = 11.30;
double latAt(double metres) { return kLat0 + metres / 111'134.0; }

// What a receiver sends in one cycle at a position and speed (km/h), heading north.
using ReceiverKind = std::function<std::string(double lat, double kmh)>;

std::string gpReceiver(double lat, double kmh) {
    return testing::gsaSentence("0.9") + "\n" + testing::rmcSentence(lat, kLon, kmh, 0.0);
}

// A script of 1 Hz receiver cycles: speed (km/h) as a function of the second.
class DriveScript {
public:
    explicit DriveScript(ReceiverKind receiver = gpReceiver) : receiver_(std::move(receiver)) {}

    template <typename SpeedAt>
    DriveScript& drive(int seconds, SpeedAt speedAt) {
        for (int i = 0; i < seconds; ++i, ++second_) {
            // The car's speed moves evenly from one fix's to the next's within the second, as a
            // car's does: what it drives is what its fixes' speeds say.
            const double kmh = speedAt(second_);
            metres_ += (lastKmh_.value_or(kmh) + kmh) / 2.0 / 3.6;
            lastKmh_ = kmh;
            text_ << "@" << (second_ * 1000 + 500) << "\n" << receiver_(latAt(metres_), kmh) << "\n";
        }
        return *this;
    }
    // The receiver sends nothing for a while; the car goes on at speedKmh.
    DriveScript& silence(int seconds, double speedKmh) {
        second_ += seconds;
        metres_ += speedKmh / 3.6 * seconds;
        lastKmh_ = speedKmh;
        return *this;
    }
    DriveScript& command(const std::string& line) {
        text_ << "!" << (second_ * 1000 + 600) << " " << line << "\n";
        return *this;
    }
    double metres() const { return metres_; }
    std::string text() const { return "!0 START\n" + text_.str(); }

private:
    ReceiverKind receiver_;
    std::ostringstream text_;
    int second_ = 0;
    double metres_ = 0.0;
    std::optional<double> lastKmh_;
};

std::string gantryRow(double metres, int kind) {
    char row[80];
    std::snprintf(row, sizeof row, "%.6f;%.6f;0;%d", kLon, latAt(metres), kind);
    return row;
}

class ReplayEndToEndTest : public ::testing::Test {
protected:
    testing::TempFolder dir, scratch;

    // A section from 2 km to 8 km along the road, automatic search, recording and alarm on.
    void writeSettings(const std::string& extra = "") {
        std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\nalarm=1\n" << extra
                                                   << "[positions]\nstart=" << gantryRow(2000, 1)
                                                   << "\nend=" << gantryRow(8000, 0) << "\n";
    }
    ReplayRun run(const std::string& script) { return replay(script, "--format json --dir '" + dir.path().string() + "'", scratch); }
};

TEST_F(ReplayEndToEndTest, SectionAboveTheLimitWarnsAndLeavesARecord) {
    writeSettings();
    DriveScript drive;
    drive.drive(60, [](int) { return 120.0; })     // to the start gantry at 2 km
        .drive(150, [](int) { return 160.0; })     // well above the limit
        .drive(60, [](int) { return 100.0; })      // slowing down: the advice shows
        .drive(60, [](int) { return 110.0; })      // past the end gantry at 8 km
        .command("STOP")
        .command("SHOWLOGS");
    ASSERT_GT(drive.metres(), 8500);
    const ReplayRun r = run(drive.text());
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_TRUE(r.has("banner", "text", "Identified start plant. Speed Monitoring Launched!"));
    EXPECT_TRUE(r.has("banner", "text", "Identified end plant. Speed Monitoring suspended"));
    EXPECT_TRUE(r.has("sound", "file", "sounds/passaggioTutor.WAV"));
    EXPECT_TRUE(r.has("sound", "file", "sounds/fineTutor.WAV"));
    EXPECT_TRUE(r.has("sound", "file", "sounds/alarm.wav"));
    EXPECT_TRUE(r.has("tick", "Image1", "ledRosso"));
    bool advised = false;
    for (const json& t : r.of("tick")) advised |= t["sugg2km"] != "" && t["MonitoringActive"] == true;
    EXPECT_TRUE(advised);

    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    const StringArray fields = SplitString(records[0]["value"].get<std::string>(), ';');
    ASSERT_EQ(fields.size(), 8u);
    // A gantry is recognised within 200 m of it; the anchor may lie a few samples further back.
    EXPECT_NEAR(std::stod(fields[1]), latAt(2000), 0.003);  // the anchor at the start gantry
    EXPECT_NEAR(std::stod(fields[3]), latAt(8000), 0.003);  // the fix at the end gantry
    EXPECT_GT(std::stoi(fields[5]), 130);                   // the average shown at the end
    EXPECT_EQ(fields[6], "6");                              // whole kilometres

    EXPECT_TRUE(r.has("open", "path", "logs/SectavelLog.htm"));
    const std::string page = readFile(dir.path() / "logs" / "SectavelLog.htm");
    EXPECT_NE(page.find("Log of observations of velocity:"), std::string::npos);
    EXPECT_NE(page.find("openstreetmap.org"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "logs" / "titoloLog.bmp"));
    EXPECT_NE(readFile(dir.path() / "settings.ini").find("[logs]"), std::string::npos);
}

TEST_F(ReplayEndToEndTest, StartGantryNearTheLimitShowsNoFalseAlarm) {
    writeSettings();
    DriveScript drive;
    drive.drive(150, [](int) { return 125.0; });
    const ReplayRun r = run(drive.text());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.has("sound", "file", "sounds/passaggioTutor.WAV"));
    for (const json& t : r.of("tick")) {
        if (t["MonitoringActive"] != true || t["Label1"] == "") continue;
        EXPECT_LE(std::stoi(t["Label1"].get<std::string>()), 130) << t.dump();
    }
    EXPECT_FALSE(r.has("sound", "file", "sounds/alarm.wav"));
    EXPECT_FALSE(r.has("tick", "Image1", "ledRosso"));
}

// The start gantry has a second row 30 m on (a position saved twice): one start sound, one
// record of the whole section, however the search meets the two rows.
TEST_F(ReplayEndToEndTest, GantryWithTwoRowsFiresOnce) {
    writeSettings();
    std::ofstream(dir.path() / "settings.ini", std::ios::app) << "again=" << gantryRow(2030, 1) << "\n";
    DriveScript drive;
    drive.drive(300, [](int) { return 120.0; });
    ASSERT_GT(drive.metres(), 8500);
    const ReplayRun r = run(drive.text());
    ASSERT_EQ(r.status, 0) << r.err;
    int starts = 0;
    for (const json& e : r.of("sound")) starts += e["file"] == "sounds/passaggioTutor.WAV" ? 1 : 0;
    EXPECT_EQ(starts, 1);
    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    const StringArray fields = SplitString(records[0]["value"].get<std::string>(), ';');
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[6], "6");  // from the start gantry to the end gantry, whole kilometres
}

TEST_F(ReplayEndToEndTest, OppositeCarriagewayFiresNothing) {
    writeSettings();
    // Southbound past the same gantries: the course is 180, the gantries control 0.
    std::ostringstream script;
    script << "!0 START\n";
    double metres = 9000;
    for (int s = 0; s < 300; ++s) {
        metres -= 120.0 / 3.6;
        script << "@" << s * 1000 + 500 << "\n"
               << testing::gsaSentence("0.9") << "\n"
               << testing::rmcSentence(latAt(metres), kLon, 120.0, 180.0) << "\n";
    }
    const ReplayRun r = run(script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.of("record").empty());
    EXPECT_FALSE(r.has("sound", "file", "sounds/passaggioTutor.WAV"));
    EXPECT_FALSE(r.has("sound", "file", "sounds/fineTutor.WAV"));
}

TEST_F(ReplayEndToEndTest, TimingOfTicksAndTheDefaultExit) {
    const ReplayRun r = run("@500\n" + testing::fixBlock(44.5, 11.3, 90, 0));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.front()["event"], "command");  // START at 0 without any "!" line
    EXPECT_EQ(r.events.front()["name"], "START");
    const auto ticks = r.of("tick");
    ASSERT_EQ(ticks.size(), 1u);  // at 1000 ms; EXIT comes at 1500
    EXPECT_EQ(ticks[0]["t"], 1000);
    EXPECT_EQ(r.events.back()["name"], "EXIT");
    EXPECT_EQ(r.events.back()["t"], 1500);
}

TEST_F(ReplayEndToEndTest, CommandsAnsweredAsTheUserWould) {
    const ReplayRun r = run("!0 LANGUAGE\n!10 CLEARLOG\n!20 START\n!1500 LIMIT abc\n!5000 LIMIT 120\n!6000 EXIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.has("message", "text", "Current language english"));
    EXPECT_TRUE(r.has("message", "text", "Sure you want to delete?"));
    EXPECT_TRUE(r.has("message", "text", "All logs deleted"));  // the question is answered Yes
    for (const json& m : r.of("message")) {
        if (m["text"] == "Sure you want to delete?") {
            EXPECT_EQ(m["buttons"], "YesNo");
        }
    }
    EXPECT_TRUE(r.has("command", "argument", "abc"));
}

// A user cannot choose a hidden or disabled menu item: its command does nothing and says so.
TEST_F(ReplayEndToEndTest, CommandsOfHiddenOrDisabledItemsAreIgnored) {
    writeSettings();  // recording on: Record Log disabled, Stop Record Log shown; no GPS service
    const ReplayRun r = run("!0 SETCOMPORT\n!10 RECORDLOG\n!20 STOPRECORDLOG\n!30 STOPRECORDLOG\n!40 RECORDLOG\n!50 EXIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> given;
    for (const json& c : r.of("command")) given.push_back(c["name"].get<std::string>() + (c.contains("ignored") ? " ignored" : ""));
    EXPECT_EQ(given, (std::vector<std::string>{"SETCOMPORT ignored", "RECORDLOG ignored", "STOPRECORDLOG",
                                               "STOPRECORDLOG ignored", "RECORDLOG", "EXIT"}));
    // Set ComPort is absent without the GPS service: the next run still starts on the serial port.
    const std::string settings = readFile(dir.path() / "settings.ini");
    EXPECT_EQ(settings.find("comportopt=1"), std::string::npos) << settings;

    const ReplayRun text = replay("!0 SETCOMPORT\n", "", scratch);
    EXPECT_NE(text.out.find("SETCOMPORT (ignored"), std::string::npos) << text.out;
}

// The table answers the driver's question: was the average at the end gantry above the limit?
// How long the average was above it on the way is a column of its own.
TEST_F(ReplayEndToEndTest, SectionTableTellsTheAverageAtTheEndAndTheTimeAbove) {
    writeSettings();
    DriveScript drive;
    drive.drive(60, [](int) { return 120.0; })    // to the start gantry at 2 km
        .drive(60, [](int) { return 150.0; })     // the average goes above 130
        .drive(160, [](int) { return 100.0; })    // and comes back below it before the end at 8 km
        .command("STOP");
    ASSERT_GT(drive.metres(), 8300);
    const ReplayRun r = replay(drive.text(), "--dir '" + dir.path().string() + "'", scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t table = r.out.find("Monitored sections\n");
    ASSERT_NE(table, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exceeded  time above limit\n", table), std::string::npos) << r.out.substr(table);
    std::istringstream row(r.out.substr(r.out.find("\n  1  ", table)));
    std::vector<std::string> cells;
    for (std::string cell; row >> cell && cells.size() < 10;) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 10u) << r.out.substr(table);
    // #, start date and time, end date and time, km, average, limit, exceeded, time above
    EXPECT_LT(std::stoi(cells[6]), 130);
    EXPECT_EQ(cells[8], "no");
    const int secondsAbove = std::stoi(cells[9]) * 60 + std::stoi(cells[9].substr(cells[9].find(':') + 1));
    EXPECT_GT(secondsAbove, 60);
    EXPECT_LT(secondsAbove, 120);
}

// The receivers drivers plug in today, each on the same drive through a section at 110 km/h.
struct ReceiverCase {
    const char* name;
    ReceiverKind receiver;
};

std::string gnRmc(double lat, double kmh) {
    std::string rmc = testing::rmcSentence(lat, kLon, kmh, 0.0);
    rmc = rmc.substr(0, rmc.find('*'));
    rmc.replace(1, 2, "GN");
    return testing::withChecksum(rmc);
}

std::string gga(const char* talker, double lat) {
    return testing::withChecksum("$" + std::string(talker) + "GGA,080000," + testing::nmeaAngle(lat, 2) + ",N," +
                                 testing::nmeaAngle(kLon, 3) + ",E,1,12,0.8,50.0,M,47.0,M,,");
}

std::string vtg(const char* talker, double kmh) {
    char body[96];
    std::snprintf(body, sizeof body, "$%sVTG,0.0,T,,M,%.3f,N,%.3f,K,A", talker, kmh / 1.852, kmh);
    return testing::withChecksum(body);
}

void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class ReceiverKinds : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverKinds, GiveFixesAndTheSectionAverage) {
    testing::TempFolder dir, scratch;
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\n"
                                               << "[positions]\nstart=" << gantryRow(2000, 1)
                                               << "\nend=" << gantryRow(8000, 0) << "\n";
    DriveScript drive(GetParam().receiver);
    drive.drive(300, [](int) { return 110.0; }).command("STOP");
    ASSERT_GT(drive.metres(), 8500);
    const ReplayRun r = replay(drive.text(), "--format json --dir '" + dir.path().string() + "'", scratch);
    ASSERT_EQ(r.status, 0) << r.err;

    int usable = 0;
    for (const json& t : r.of("tick")) usable += t["signal"].get<int>() >= 30;
    EXPECT_GT(usable, 250);
    EXPECT_TRUE(r.has("banner", "text", "Identified start plant. Speed Monitoring Launched!"));
    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    const StringArray fields = SplitString(records[0]["value"].get<std::string>(), ';');
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_NEAR(std::stoi(fields[5]), 110, 2);  // the section's average, km/h
}

INSTANTIATE_TEST_SUITE_P(
    Drive, ReceiverKinds,
    ::testing::Values(
        ReceiverCase{"GpRmcAndGsa", gpReceiver},
        // u-blox M8: GN talkers, one GSA per satellite system.
        ReceiverCase{"GnFullSet",
                     [](double lat, double kmh) {
                         return gnRmc(lat, kmh) + "\n" + vtg("GN", kmh) + "\n" + gga("GN", lat) + "\n" +
                                testing::withChecksum("$GNGSA,A,3,04,07,08,09,11,,,,,,,,1.6,0.8,1.4") + "\n" +
                                testing::withChecksum("$GNGSA,A,3,65,66,72,,,,,,,,,,1.6,0.8,1.4");
                     }},
        ReceiverCase{"RmcOnly", [](double lat, double kmh) { return gnRmc(lat, kmh); }},
        ReceiverCase{"GgaAndVtgOnly",
                     [](double lat, double kmh) { return gga("GP", lat) + "\n" + vtg("GP", kmh); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Whatever the input, the work ends: an endless line is refused, lines that hold no sentence are
// counted on standard error.
TEST_F(ReplayEndToEndTest, AnyInputEndsWithBoundedWork) {
    const auto out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
    const std::string zero = std::string("'") + SECTAVEL_CLI + "' replay /dev/zero >'" + out.string() + "' 2>'" + err.string() + "'";
    EXPECT_EQ(std::system(zero.c_str()) >> 8, 2);
    EXPECT_NE(readFile(err).find("/dev/zero: line 1: line longer than"), std::string::npos) << readFile(err);

    const ReplayRun notes = replay("root:x:0:0:root:/root:/bin/bash\nbin:x:1:1::/:\n\n", "", scratch);
    EXPECT_EQ(notes.status, 0);
    EXPECT_NE(notes.err.find("skipped 2 lines without an NMEA sentence"), std::string::npos) << notes.err;
}

// The input is read as the run goes: a malformed line ends the run where the reading meets it,
// after the events of the lines before it, and names its line. Bad usage runs nothing.
TEST_F(ReplayEndToEndTest, BadInputIsRefusedWithTheLineNumber) {
    struct Case {
        std::string script, args, expect;
        std::string ranUpTo;  // the last event written, "" for none
    } cases[] = {
        {"!0 START\n!10 FLY\n", "", "line 2", "command  START"},
        {"!100 START\n!50 STOP\n", "", "line 2", "command  START"},
        {"!0 START\n", "--start 2026-13-01T00:00:00", "--start", ""},
        {"!0 START\n", "--format xml", "format", ""},
    };
    for (const Case& c : cases) {
        const ReplayRun r = replay(c.script, c.args, scratch);
        EXPECT_EQ(r.status, 2) << c.script << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        if (c.ranUpTo.empty()) {
            EXPECT_TRUE(r.out.empty()) << r.out;
        } else {
            EXPECT_NE(r.out.find(c.ranUpTo), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("STOP"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Monitored sections"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(std::system((std::string("'") + SECTAVEL_CLI + "' replay /nonexistent/drive.nmea 2>/dev/null").c_str()) >> 8, 2);
}

// Lines after EXIT do not run, but they are read: a fault there is told, after the run's output.
TEST_F(ReplayEndToEndTest, AFaultAfterExitIsStillTold) {
    const ReplayRun r = replay("!0 START\n!700 EXIT\n@1500\n$GPGSA\n!3000 FLY\n", "", scratch);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 5: unknown command \"FLY\""), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("command  EXIT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Monitored sections"), std::string::npos) << r.out;
}

// A receiver whose clock jumps a day ahead (a cold boot), then steps back: the run goes on at the
// log's cadence, and each faulty line is named on standard error.
TEST_F(ReplayEndToEndTest, ReceiverClockFaultsAreNamedAndSkipped) {
    std::string log;
    for (const auto& [time, date] : {std::pair{"080000", "050126"}, {"080001", "050126"}, {"080002", "050126"},
                                     {"080003", "060126"} /* a day on */, {"080004", "050126"} /* and back */})
        log += testing::withChecksum(std::string("$GPRMC,") + time + ",A,4430.000,N,01118.000,E,0.0,0.0," + date + ",,,A") +
               "\n";
    const ReplayRun r = run(log);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("input.replay: line 4: the receiver's clock jumps 86401 s ahead"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("input.replay: line 5: the receiver's clock steps back 86399 s"), std::string::npos) << r.err;
    EXPECT_EQ(r.of("tick").size(), 5u);
}

TEST_F(ReplayEndToEndTest, RealCapturedDriveRunsToTheEnd) {
    const std::string capture = readFile(std::string(SECTAVEL_TEST_DATA) + "/nmea/drives/excerpt_reno_022524-023924.nmea");
    const ReplayRun r = run(capture);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ticks = r.of("tick");
    ASSERT_GT(ticks.size(), 800u);  // 14 minutes
    EXPECT_EQ(ticks.back()["Tracking"], true);
    EXPECT_TRUE(r.of("error").empty());
    // The average over the excerpt lies within the speeds driven (71-107 km/h).
    const int average = std::stoi(ticks.back()["Label1"].get<std::string>());
    EXPECT_GT(average, 71);
    EXPECT_LT(average, 107);
}

// A receiver that falls silent for ten seconds: from the third second the ticks show no fix (the
// grey radar, an empty signal bar, grey digits), in the events and in the readable text.
TEST_F(ReplayEndToEndTest, SilentReceiverShowsAsNoFix) {
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\n";
    DriveScript drive;
    drive.drive(30, [](int) { return 100.0; }).silence(10, 100.0).drive(5, [](int) { return 100.0; });
    const ReplayRun r = run(drive.text());
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::int64_t, json> ticks;
    for (const json& t : r.of("tick")) ticks[t["t"].get<std::int64_t>()] = t;
    // The last block comes at 29.5 s; the passes at 31 and 32 s still show its fix.
    for (const std::int64_t t : {30000, 31000, 32000}) {
        ASSERT_TRUE(ticks.contains(t));
        EXPECT_NE(ticks[t]["Image1"], "radar_88_88_grey") << t;
        EXPECT_EQ(ticks[t]["signal"], 50) << t;
    }
    for (std::int64_t t = 33000; t <= 40000; t += 1000) {
        ASSERT_TRUE(ticks.contains(t));
        EXPECT_EQ(ticks[t]["Image1"], "radar_88_88_grey") << t;
        EXPECT_EQ(ticks[t]["signal"], 0) << t;
        EXPECT_EQ(ticks[t]["Label1Color"], "grey") << t;
    }
    EXPECT_NE(ticks[41000]["Image1"], "radar_88_88_grey");  // the block of 40.5 s

    testing::TempFolder textScratch;
    const ReplayRun text = replay(drive.text(), "--dir '" + dir.path().string() + "'", textScratch);
    ASSERT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    std::string at35;
    for (std::string line; std::getline(lines, line);)
        if (line.find("35.000") != std::string::npos && line.find("tick") != std::string::npos) at35 = line;
    EXPECT_NE(at35.find("radar_88_88_grey"), std::string::npos) << text.out.substr(0, 2000);
}

TEST_F(ReplayEndToEndTest, TextFormatEndsWithTheSectionTable) {
    const ReplayRun r = replay("@500\n" + testing::fixBlock(44.5, 11.3, 90, 0), "", scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("tick"), std::string::npos);
    EXPECT_NE(r.out.find("Monitored sections"), std::string::npos);
}

// The demo drive in resources/demo/ shows what tools/demo/README.md says it does.
TEST(DemoDriveTest, ShowsTheSectionTheReadmeDescribes) {
    const std::filesystem::path demo = std::filesystem::path(SECTAVEL_SOURCE_DIR) / "resources" / "demo";
    const std::string script = readFile(demo / "demo-drive.replay");
    ASSERT_FALSE(script.empty());
    // The program writes its log and settings back: each run gets a copy of the folder.
    testing::TempFolder jsonDir, textDir, scratch;
    for (const auto* dir : {&jsonDir, &textDir})
        std::filesystem::copy_file(demo / "settings.ini", dir->path() / "settings.ini");
    const ReplayRun r = replay(script, "--format json --dir '" + jsonDir.path().string() + "'", scratch);
    ASSERT_EQ(r.status, 0) << r.err;

    std::map<std::int64_t, json> ticks;
    for (const json& t : r.of("tick")) ticks[t["t"].get<std::int64_t>()] = t;
    struct Shown {
        std::int64_t t;
        const char* element;
        const char* value;
    };
    const Shown timeline[] = {
        {5000, "Label1Color", "grey"},         // the fifth pass without a fix
        {5000, "Image1", "radar_88_88_grey"},  // still acquiring
        {9000, "Image1", "radar_88_88 1"},     // fixes: the radar turns
        {15000, "Label1", "0"},                // validated
        {60000, "Label1", "0"},                // the start gantry: the average restarts
        {63000, "Label1", "124"},
        {64000, "Image1", "ledVerde"},
        {66000, "Label1", "124"},     // the start gantry's line passed: the average counts from it
        {107000, "Label1", "131"},
        {107000, "Image1", "ledVerde"},
        {108000, "Image1", "ledRosso"},
        {110000, "sugg2km", "128"},  // the advice drops below the limit
        {211000, "sugg2min", "> 2"},
        {212000, "sugg2min", "1.9"},  // the end gantry within 2 km
        {248000, "Label1", "130"},
        {249000, "Image1", "ledVerde"},
        {272000, "Label1", "127"},
        {278000, "Image1", "ledVerde"},          // the end gantry found ahead: measuring on to its line
        {281000, "Image1", "ledVerde"},          // past its line: the track around it is judged
        {282000, "Image1", "radar_88_88_grey"},  // on the gantry's carriageway: acquiring again
    };
    for (const Shown& s : timeline) {
        ASSERT_TRUE(ticks.contains(s.t)) << s.t;
        EXPECT_EQ(ticks[s.t][s.element], s.value) << s.element << " at " << s.t;
    }

    const auto at = [&r](const std::string& kind, const std::string& field, const std::string& value) {
        std::vector<std::int64_t> times;
        for (const json& e : r.of(kind))
            if (e[field] == value) times.push_back(e["t"].get<std::int64_t>());
        return times;
    };
    using Times = std::vector<std::int64_t>;
    EXPECT_EQ(at("sound", "file", "sounds/passaggioTutor.WAV"), Times{60000});
    EXPECT_EQ(at("banner", "text", "Identified start plant. Speed Monitoring Launched!"), Times{60000});
    EXPECT_EQ(at("sound", "file", "sounds/alarm.wav"), Times{108000});  // once, however long it stays red
    EXPECT_EQ(at("sound", "file", "sounds/fineTutor.WAV"), Times{272000});
    EXPECT_EQ(at("banner", "text", "Identified end plant. Speed Monitoring suspended"), Times{272000});
    EXPECT_EQ(at("command", "name", "STOP"), Times{308250});

    // One record, from the start gantry's line (crossed at 64.8 s) to the end gantry's line
    // (278.1 s), written once three samples past it have shown the car on the gantry's
    // carriageway: STOP after it writes no second one.
    const auto records = r.of("record");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["t"], 282000);
    const StringArray fields = SplitString(records[0]["value"].get<std::string>(), ';');
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[0], "01/05/26 08:01:05");
    EXPECT_EQ(fields[7], "01/05/26 08:04:38");
    EXPECT_EQ(fields[5], "127");  // the average: 7.50 km in 213.3 s
    EXPECT_EQ(fields[6], "8");    // whole kilometres: 7.50 rounds up

    EXPECT_EQ(at("open", "path", "logs/SectavelLog.htm"), Times{311250});
    const std::string page = readFile(jsonDir.path() / "logs" / "SectavelLog.htm");
    EXPECT_NE(page.find("<b> 127</b>"), std::string::npos);
    EXPECT_EQ(page.find("<b> ", page.find("<b> 127</b>") + 1), std::string::npos);  // the one record

    // The section table at the end of the readable output: one section, above the limit on the way.
    const ReplayRun text = replay(script, "--dir '" + textDir.path().string() + "'", scratch);
    ASSERT_EQ(text.status, 0) << text.err;
    const auto table = text.out.find("Monitored sections");
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(text.out.substr(table));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row{std::istream_iterator<std::string>(words),
                                     std::istream_iterator<std::string>()};
        if (!row.empty() && row[0] == std::to_string(rows.size() + 1)) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 1u) << text.out.substr(table);
    ASSERT_EQ(rows[0].size(), 10u) << text.out.substr(table);
    const std::vector<std::string> expected{"1", "2026-01-05", "08:01:05", "2026-01-05", "08:04:38"};
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 5), expected);
    EXPECT_NEAR(std::stod(rows[0][5]), 7.5, 0.1);  // km between the passages
    // 127 at the end gantry against 130: not fined, though the average stood above the limit a while.
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 6, rows[0].end()),
              (std::vector<std::string>{"127", "130", "no", "2:21"}));
}

// Summer time begins in Rome at 02:00 on 29 March 2026, two minutes into the demo drive: the
// local clock goes from 01:59:59 to 03:00:00. The averages, lights, sounds and the time above the
// limit are those of a drive without the change; the record and the table keep the local times.
TEST(DemoDriveTest, ClockChangeDuringTheDriveMovesNoAverage) {
    const std::filesystem::path demo = std::filesystem::path(SECTAVEL_SOURCE_DIR) / "resources" / "demo";
    const std::string script = readFile(demo / "demo-drive.replay");
    ASSERT_FALSE(script.empty());
    struct Run {
        const char* zone;
        const char* start;
    };
    std::vector<ReplayRun> runs;
    std::vector<std::string> tables;
    for (const Run& run : {Run{"Europe/Rome", "2026-03-29T01:58:00"}, Run{"UTC", "2026-03-29T01:58:00"}}) {
        testing::TempFolder jsonDir, textDir, scratch;
        for (const auto* dir : {&jsonDir, &textDir})
            std::filesystem::copy_file(demo / "settings.ini", dir->path() / "settings.ini");
        const std::string environment = std::string("TZ=") + run.zone;
        const std::string start = std::string(" --start ") + run.start;
        runs.push_back(replay(script, "--format json --dir '" + jsonDir.path().string() + "'" + start, scratch, environment));
        ASSERT_EQ(runs.back().status, 0) << runs.back().err;
        const ReplayRun text = replay(script, "--dir '" + textDir.path().string() + "'" + start, scratch, environment);
        ASSERT_EQ(text.status, 0) << text.err;
        const auto table = text.out.find("Monitored sections");
        ASSERT_NE(table, std::string::npos);
        tables.push_back(text.out.substr(table));
    }
    const ReplayRun& rome = runs[0];
    const ReplayRun& utc = runs[1];

    // Everything the window showed, pass by pass, and every sound.
    const auto shown = [](const ReplayRun& r) {
        std::vector<std::string> seen;
        for (const json& e : r.events)
            if (e["event"] == "tick" || e["event"] == "sound" || e["event"] == "banner") seen.push_back(e.dump());
        return seen;
    };
    EXPECT_EQ(shown(rome), shown(utc));

    // The record: the same average and distance; its end time on the local clock, an hour on.
    ASSERT_EQ(rome.of("record").size(), 1u);
    ASSERT_EQ(utc.of("record").size(), 1u);
    const StringArray r = SplitString(rome.of("record")[0]["value"].get<std::string>(), ';');
    const StringArray u = SplitString(utc.of("record")[0]["value"].get<std::string>(), ';');
    ASSERT_EQ(r.size(), 8u);
    ASSERT_EQ(u.size(), 8u);
    EXPECT_EQ(r[5], "127");
    EXPECT_EQ(std::vector<std::string>(r.begin() + 1, r.begin() + 7), std::vector<std::string>(u.begin() + 1, u.begin() + 7));
    EXPECT_EQ(r[0], u[0]);  // the start gantry at 01:59, before the change
    EXPECT_EQ(u[7].substr(u[7].size() - 8, 2), "02");
    EXPECT_EQ(r[7].substr(r[7].size() - 8, 2), "03");
    EXPECT_EQ(r[7].substr(r[7].size() - 5), u[7].substr(u[7].size() - 5));

    // The table: the same section, ending at 03:02:38 local time, 2:21 above the limit as ever.
    const auto firstRow = [](const std::string& table) {
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> row{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
            if (!row.empty() && row[0] == "1") return row;
        }
        return std::vector<std::string>{};
    };
    using Row = std::vector<std::string>;
    const Row romeRow = firstRow(tables[0]), utcRow = firstRow(tables[1]);
    ASSERT_EQ(romeRow.size(), 10u) << tables[0];
    ASSERT_EQ(utcRow.size(), 10u) << tables[1];
    EXPECT_EQ(Row(romeRow.begin() + 1, romeRow.begin() + 5), (Row{"2026-03-29", "01:59:05", "2026-03-29", "03:02:38"}));
    EXPECT_EQ(Row(utcRow.begin() + 1, utcRow.begin() + 5), (Row{"2026-03-29", "01:59:05", "2026-03-29", "02:02:38"}));
    EXPECT_EQ(Row(romeRow.begin() + 5, romeRow.end()), Row(utcRow.begin() + 5, utcRow.end()));
    EXPECT_EQ(romeRow.back(), "2:21");
}

// A limit written with a minus sign is no limit, "-0" too: START refuses it as the window does.
TEST_F(ReplayEndToEndTest, LimitWithAMinusSignIsRefusedAtStart) {
    for (const char* limit : {"-0", "-00", "-5"}) {
        SCOPED_TRACE(limit);
        std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nenglish=1\n";
        const ReplayRun r = run(std::string("!0 LIMIT ") + limit + "\n!10 START\n!20 EXIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.has("banner", "text", "MaxSpeed value not valid"));
        EXPECT_TRUE(r.of("tick").empty());
    }
}

// Start gantries in a row, then an end gantry: each start gantry passed inside a section closes
// a stretch on its line, where the next one starts, and the journal records it; the table of monitored sections lists the same stretches,
// with the average and the distance of each record.
TEST_F(ReplayEndToEndTest, ChainedStartGantriesGiveOneSectionPerJournalRecord) {
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nvelmax=130\nenglish=1\nautos=1\nlog=1\n[positions]\n"
                                               << "s1=" << gantryRow(2000, 1) << "\ns2=" << gantryRow(3500, 1)
                                               << "\ns3=" << gantryRow(5000, 1) << "\ns4=" << gantryRow(6500, 1)
                                               << "\ne=" << gantryRow(9000, 0) << "\n";
    DriveScript drive;
    drive.drive(330, [](int second) { return second < 150 ? 110.0 : 140.0; });
    const ReplayRun r = replay(drive.text(), "--dir '" + dir.path().string() + "'", scratch);
    ASSERT_EQ(r.status, 0) << r.err;

    // "  12.000 s  record   <key> = start;lat;lon;lat;lon;average;km;end" and the table's rows.
    std::vector<std::vector<std::string>> records, rows;
    bool inTable = false;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" record   ");
        if (!inTable && at != std::string::npos) {
            const std::string value = line.substr(line.find(" = ", at) + 3);
            std::vector<std::string> fields;
            std::istringstream parts(value);
            for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
            records.push_back(fields);
        }
        if (line == "Monitored sections") inTable = true;
        std::istringstream words(line);
        std::vector<std::string> cells{std::istream_iterator<std::string>(words), {}};
        if (inTable && cells.size() == 10 && std::isdigit(static_cast<unsigned char>(cells[0][0]))) rows.push_back(cells);
    }
    const double gantryMetres[] = {2000, 3500, 5000, 6500, 9000};
    ASSERT_EQ(records.size(), 4u) << r.out;  // 2 -> 3.5 -> 5 -> 6.5 -> 9 km
    ASSERT_EQ(rows.size(), records.size()) << r.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(records[i].size(), 8u);
        EXPECT_EQ(rows[i][6], records[i][5]);                                               // the average
        // The record's whole km, rounded from the same distance the table shows to the metre.
        EXPECT_LE(std::abs(std::stod(rows[i][5]) - std::stod(records[i][6])), 0.5005);
        // Each stretch runs from its start gantry's line to the next gantry's line: its length, and
        // the average the gantries measure over it (110 km/h up to 4583 m, then 140).
        const double from = gantryMetres[i], to = gantryMetres[i + 1];
        EXPECT_NEAR(std::stod(rows[i][5]), (to - from) / 1000.0, 0.002);
        const double changeAt = 150 * 110.0 / 3.6;
        const double seconds = std::max(0.0, std::min(to, changeAt) - from) / (110.0 / 3.6) +
                               std::max(0.0, to - std::max(from, changeAt)) / (140.0 / 3.6);
        EXPECT_NEAR(std::stod(records[i][5]), (to - from) / seconds * 3.6, 0.5);  // rounded to whole km/h
    }
}

}  // namespace
}  // namespace sectavel
