// sectavel-cli live on real devices: a receiver simulated on a pseudo-terminal by sectavel-sim,
// and a real gpsd fed by gpsfake, each playing a captured motorway drive with its real timing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linux/GpsFake.h"
#include "support/TempFolder.h"

extern char** environ;

namespace sectavel {
namespace {

using nlohmann::json;

const std::string kCapture = std::string(SECTAVEL_TEST_DATA) + "/nmea/drives/excerpt_reno_022524-023924.nmea";

// sectavel-sim playing the capture on a pseudo-terminal; ended with the test.
class SimulatedReceiver {
public:
    explicit SimulatedReceiver(const std::filesystem::path& output) {
        const std::string program = SECTAVEL_SIM, play = "play", capture = kCapture;
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(play.c_str()),
                                const_cast<char*>(capture.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 100 && port_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(output);
            std::getline(in, port_);
        }
    }
    ~SimulatedReceiver() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SimulatedReceiver(const SimulatedReceiver&) = delete;
    SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::string port_;
};

// Runs the program on the commands the shell text `input` writes; returns its events.
std::vector<json> runLiveOn(const testing::TempFolder& dir, const std::string& input) {
    const auto out = dir.path() / "events.json";
    const std::string command = "(" + input + ") | '" + SECTAVEL_CLI + "' live --format json --dir '" +
                                dir.path().string() + "' > '" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<json> events;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) events.push_back(json::parse(line));
    return events;
}

// Runs the program for `seconds` after START, then EXIT; returns its events.
std::vector<json> runLive(const testing::TempFolder& dir, int seconds) {
    return runLiveOn(dir, "echo START; sleep " + std::to_string(seconds) + "; echo EXIT");
}

std::vector<std::string> commandsAndErrors(const std::vector<json>& events) {
    std::vector<std::string> seen;
    for (const json& e : events) {
        if (e["event"] == "command") seen.push_back(e["name"].get<std::string>() + " " + e["argument"].get<std::string>());
        if (e["event"] == "error") seen.push_back("error");
    }
    return seen;
}

// The last average shown, and whether the last ticks track the fixes.
void expectTrackedAverage(const std::vector<json>& events) {
    std::vector<json> ticks;
    for (const json& e : events)
        if (e["event"] == "tick") ticks.push_back(e);
    ASSERT_GT(ticks.size(), 20u);
    EXPECT_EQ(ticks.back()["Tracking"], true);
    ASSERT_NE(ticks.back()["Label1"], "");
    // The drive goes at 71 to 107 km/h: the average lies within those speeds.
    const int average = std::stoi(ticks.back()["Label1"].get<std::string>());
    EXPECT_GT(average, 65);
    EXPECT_LT(average, 112);
    EXPECT_GT(ticks.back()["TotalDistance"].get<double>(), 0.3);
}

bool hasBanner(const std::vector<json>& events, const std::string& text) {
    for (const json& e : events)
        if (e["event"] == "banner" && e["text"] == text) return true;
    return false;
}

TEST(LiveEndToEndTest, SerialReceiverOnAPseudoTerminal) {
    testing::TempFolder dir;
    SimulatedReceiver receiver(dir.path() / "sim.out");
    ASSERT_FALSE(receiver.port().empty());
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\ncomport=4\ncomportopt=1\nenglish=1\n[ports]\n4="
                                               << receiver.port() << "\n";
    const auto events = runLive(dir, 40);
    EXPECT_TRUE(hasBanner(events, "SetupCOMPort OK receiving data..."));
    expectTrackedAverage(events);
}

TEST(LiveEndToEndTest, GpsdAsTheGpsService) {
    if (const std::string missing = testing::gpsfakeMissing(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
    testing::TempFolder dir;
    // About 13 sentences every 2 s: the capture's own pace.
    testing::GpsFake gpsd(kCapture, dir.path() / "gpsfake.out", 0.15);
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nenglish=1\n[gpsd]\nhost=127.0.0.1\nport=" << gpsd.port() << "\n";
    const auto events = runLive(dir, 40);
    EXPECT_TRUE(hasBanner(events, "GPS opened..."));
    expectTrackedAverage(events);
}

std::vector<std::string> sectionEvents(const std::vector<json>& events) {
    std::vector<std::string> seen;
    for (const json& e : events) {
        if (e["event"] == "banner" && e["text"].get<std::string>().starts_with("Identified"))
            seen.push_back(e["text"].get<std::string>());
        if (e["event"] == "record") {
            // The record's fields without its dates and times (positions, average, ...).
            std::string fields;
            std::stringstream value(e["value"].get<std::string>());
            for (std::string field; std::getline(value, field, ';');)
                if (field.find_first_of(":/") == std::string::npos) fields += field + ";";
            seen.push_back("record " + fields);
        }
    }
    return seen;
}

// A live drive recorded with --record-nmea replays from its file to the same sections: the same
// start and end gantries, the same journey records.
TEST(LiveEndToEndTest, ARecordedDriveReplaysToTheSameSections) {
    testing::TempFolder dir, replayDir;
    SimulatedReceiver receiver(dir.path() / "sim.out");
    ASSERT_FALSE(receiver.port().empty());
    // A start gantry on the capture's fix of 02:25:46 and an end gantry on that of 02:26:04.
    const std::string settings =
        "[settaggi]\ncomport=4\ncomportopt=1\nenglish=1\nautos=1\nlog=1\n"
        "[positions]\nstart=-120.033773;39.429573;17;1\nend=-120.030555;39.432442;55;0\n";
    std::ofstream(dir.path() / "settings.ini") << settings << "[ports]\n4=" << receiver.port() << "\n";
    std::ofstream(replayDir.path() / "settings.ini") << settings;

    const auto out = dir.path() / "events.json";
    const std::string live = "(echo START; sleep 45; echo STOP; echo EXIT) | '" + std::string(SECTAVEL_CLI) +
                             "' live --record-nmea --format json --dir '" + dir.path().string() + "' > '" +
                             out.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(live.c_str()), 0);
    std::vector<json> liveEvents;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) liveEvents.push_back(json::parse(line));

    std::vector<std::filesystem::path> recorded;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs"))
        if (entry.path().extension() == ".nmea") recorded.push_back(entry.path());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(recorded[0].filename().string().starts_with("drive-"));

    const auto replayOut = replayDir.path() / "events.json";
    const std::string replay = "'" + std::string(SECTAVEL_CLI) + "' replay --format json --dir '" +
                               replayDir.path().string() + "' '" + recorded[0].string() + "' > '" +
                               replayOut.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(replay.c_str()), 0);
    std::vector<json> replayEvents;
    std::ifstream replayIn(replayOut);
    for (std::string line; std::getline(replayIn, line);)
        if (!line.empty()) replayEvents.push_back(json::parse(line));

    const auto sections = sectionEvents(liveEvents);
    ASSERT_GE(sections.size(), 3u) << "the live drive passed both gantries";
    EXPECT_EQ(sectionEvents(replayEvents), sections);
}

// A command line is bounded: a longer one is discarded with an error, and the commands after it
// run. A line of 4096 bytes is still a command line (here not a known one, so it is skipped).
TEST(LiveCommandLines, ALineBeyond4096BytesIsDiscardedAndReadingGoesOn) {
    testing::TempFolder dir;
    const auto events = runLiveOn(
        dir, "printf 'LIMIT 110\\n'; head -c 4096 /dev/zero | tr '\\0' A; printf '\\nLIMIT 120\\n';"
             "head -c 20000000 /dev/zero | tr '\\0' B; printf '\\nLIMIT 90\\n';"
             "head -c 5000 /dev/zero | tr '\\0' C");  // the end of input within an overlong line
    EXPECT_EQ(commandsAndErrors(events),
              (std::vector<std::string>{"LIMIT 110", "LIMIT 120", "error", "LIMIT 90", "error", "EXIT "}));
}

// What comes in on standard input reaches the terminal only with its control characters shown
// escaped: the echo of an unknown command on standard error and the text log on standard output.
TEST(LiveCommandLines, ControlCharactersAreShownEscapedNotSentToTheTerminal) {
    testing::TempFolder dir;
    const auto out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    const std::string command = "printf '\\033[2J\\033]0;owned\\007BOGUS\\342\\200\\256x\\nLIMIT 9\\0330\\302\\233\\n' | '" +
                                std::string(SECTAVEL_CLI) + "' live --dir '" + dir.path().string() + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string errText = read(err), outText = read(out);
    EXPECT_NE(errText.find("sectavel-cli live: not a command: \\x1b[2J\\x1b]0;owned\\x07BOGUS\\u202ex\n"),
              std::string::npos)
        << errText;
    EXPECT_NE(outText.find("command  LIMIT \"9\\x1b0\\x9b\""), std::string::npos) << outText;
    for (const std::string& text : {errText, outText}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\x07'), std::string::npos);
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos);
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
    }
}

}  // namespace
}  // namespace sectavel
