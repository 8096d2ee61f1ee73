// sectavel-cli replay as a user runs it: scripted drives in, events out.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
ReplayRun replay(const std::string& script, const std::string& args, const testing::TempFolder& scratch) {
    const auto input = scratch.path() / "input.replay";
    std::ofstream(input, std::ios::binary) << script;
    const auto out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
    const std::string command = std::string("'") + SECTAVEL_CLI + "' replay " + args + " '" + input.string() + "' >'" +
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

// A script of 1 Hz receiver cycles: speed (km/h) as a function of the second.
class DriveScript {
public:
    template <typename SpeedAt>
    DriveScript& drive(int seconds, SpeedAt speedAt) {
        for (int i = 0; i < seconds; ++i, ++second_) {
            const double kmh = speedAt(second_);
            metres_ += kmh / 3.6;
            text_ << "@" << (second_ * 1000 + 500) << "\n"
                  << testing::gsaSentence("0.9") << "\n"
                  << testing::rmcSentence(latAt(metres_), kLon, kmh, 0.0) << "\n";
        }
        return *this;
    }
    DriveScript& command(const std::string& line) {
        text_ << "!" << (second_ * 1000 + 600) << " " << line << "\n";
        return *this;
    }
    double metres() const { return metres_; }
    std::string text() const { return "!0 START\n" + text_.str(); }

private:
    std::ostringstream text_;
    int second_ = 0;
    double metres_ = 0.0;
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
    std::vector<std::string> fields;
    std::stringstream value(records[0]["value"].get<std::string>());
    for (std::string f; std::getline(value, f, ';');) fields.push_back(f);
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
    std::vector<std::string> fields;
    std::stringstream value(records[0]["value"].get<std::string>());
    for (std::string f; std::getline(value, f, ';');) fields.push_back(f);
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

TEST_F(ReplayEndToEndTest, BadInputIsRefusedWithTheLineNumber) {
    struct Case {
        std::string script, args, expect;
    } cases[] = {
        {"!0 START\n!10 FLY\n", "", "line 2"},
        {"!100 START\n!50 STOP\n", "", "line 2"},
        {"!0 START\n", "--start 2026-13-01T00:00:00", "--start"},
        {"!0 START\n", "--format xml", "format"},
    };
    for (const Case& c : cases) {
        const ReplayRun r = replay(c.script, c.args, scratch);
        EXPECT_EQ(r.status, 2) << c.script << c.args;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(std::system((std::string("'") + SECTAVEL_CLI + "' replay /nonexistent/drive.nmea 2>/dev/null").c_str()) >> 8, 2);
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

TEST_F(ReplayEndToEndTest, TextFormatEndsWithTheSectionTable) {
    const ReplayRun r = replay("@500\n" + testing::fixBlock(44.5, 11.3, 90, 0), "", scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("tick"), std::string::npos);
    EXPECT_NE(r.out.find("Monitored sections"), std::string::npos);
}

}  // namespace
}  // namespace sectavel
