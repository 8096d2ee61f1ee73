// sectavel-cli live on real devices: a receiver simulated on a pseudo-terminal by sectavel-sim,
// and a real gpsd fed by gpsfake, each playing a captured motorway drive with its real timing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
        // The port's path is the first line; a loaded machine may take its time to start the program.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = -1;  // ended already (told by the empty port)
                break;
            }
            std::ifstream in(output);
            std::string line;
            if (std::getline(in, line) && !in.eof()) {
                port_ = line;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

std::vector<json> readEvents(const std::filesystem::path& file) {
    std::vector<json> events;
    std::ifstream in(file);
    // Only whole lines: the program may be writing the last one.
    for (std::string line; std::getline(in, line) && !in.eof();)
        if (!line.empty()) events.push_back(json::parse(line));
    return events;
}

// sectavel-cli live with commands the test sends as it goes, its events read back as they come:
// the test waits for what the drive must bring (a tracked average, a gantry) instead of a time.
class LiveProgram {
public:
    LiveProgram(const testing::TempFolder& dir, const std::string& options)
        : out_(dir.path() / "events.json") {
        std::signal(SIGPIPE, SIG_IGN);  // a program that ended early fails the test, not the run
        const std::string command = "'" + std::string(SECTAVEL_CLI) + "' live " + options + " --format json --dir '" +
                                    dir.path().string() + "' > '" + out_.string() + "' 2>/dev/null";
        commands_ = popen(command.c_str(), "w");
    }
    ~LiveProgram() {
        if (commands_) finish();
    }
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    void send(const std::string& command) {
        if (!commands_) return;
        std::fputs((command + "\n").c_str(), commands_);
        std::fflush(commands_);
    }
    // Waits until `done` holds of the events so far; false when it did not within `limit`.
    bool waitFor(const std::function<bool(const std::vector<json>&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(180)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(readEvents(out_))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // EXIT, and the program's exit status once it has ended.
    int finish() {
        send("EXIT");
        const int status = pclose(commands_);
        commands_ = nullptr;
        return status;
    }
    std::vector<json> events() const { return readEvents(out_); }

private:
    std::filesystem::path out_;
    FILE* commands_ = nullptr;
};

// Runs the program on the commands the shell text `input` writes; returns its events.
std::vector<json> runLiveOn(const testing::TempFolder& dir, const std::string& input) {
    const auto out = dir.path() / "events.json";
    const std::string command = "(" + input + ") | '" + SECTAVEL_CLI + "' live --format json --dir '" +
                                dir.path().string() + "' > '" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readEvents(out);
}

std::vector<std::string> commandsAndErrors(const std::vector<json>& events) {
    std::vector<std::string> seen;
    for (const json& e : events) {
        if (e["event"] == "command") seen.push_back(e["name"].get<std::string>() + " " + e["argument"].get<std::string>());
        if (e["event"] == "error") seen.push_back("error");
    }
    return seen;
}

std::vector<json> ticksOf(const std::vector<json>& events) {
    std::vector<json> ticks;
    for (const json& e : events)
        if (e["event"] == "tick") ticks.push_back(e);
    return ticks;
}

// More than 20 passes, the last one tracking the fixes with an average over 0.3 km.
bool averageTracked(const std::vector<json>& events) {
    const auto ticks = ticksOf(events);
    return ticks.size() > 20u && ticks.back()["Tracking"] == true && ticks.back()["Label1"] != "" &&
           ticks.back()["TotalDistance"].get<double>() > 0.3;
}

// Runs the program from START until the drive's average is tracked (at most three minutes), then
// EXIT; returns its events.
std::vector<json> runLiveUntilTracked(const testing::TempFolder& dir) {
    LiveProgram program(dir, "");
    program.send("START");
    EXPECT_TRUE(program.waitFor(averageTracked)) << "no tracked average within three minutes";
    EXPECT_EQ(program.finish(), 0);
    return program.events();
}

// The last average shown, and whether the last ticks track the fixes.
void expectTrackedAverage(const std::vector<json>& events) {
    const auto ticks = ticksOf(events);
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
    const auto events = runLiveUntilTracked(dir);
    EXPECT_TRUE(hasBanner(events, "SetupCOMPort OK receiving data..."));
    expectTrackedAverage(events);
}

// A receiver pulled out mid-drive and plugged back in on the same port path (a udev link): the
// held banner tells it lost, with one sound, the current speed shows "-", and the receiver is
// read again without STOP and START, the banner gone.
TEST(LiveEndToEndTest, AReceiverPulledOutIsToldAndPickedUpAgainOnItsPortPath) {
    testing::TempFolder dir;
    const auto link = dir.path() / "receiver";
    auto first = std::make_unique<SimulatedReceiver>(dir.path() / "sim1.out");
    ASSERT_FALSE(first->port().empty());
    std::filesystem::create_symlink(first->port(), link);
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\ncomport=4\ncomportopt=1\nenglish=1\n[ports]\n4="
                                               << link.string() << "\n4.baud=9600\n";
    LiveProgram program(dir, "");
    program.send("START");
    ASSERT_TRUE(program.waitFor(averageTracked));

    const auto heldAt = [](const std::vector<json>& events, const std::string& text) {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i]["event"] == "banner" && events[i].value("held", false) && events[i]["text"] == text) return i;
        return events.size();
    };
    first.reset();  // pulled out: the port hangs up
    ASSERT_TRUE(program.waitFor([&](const std::vector<json>& e) { return heldAt(e, "GPS signal lost") < e.size(); }));

    SimulatedReceiver second(dir.path() / "sim2.out");  // plugged back in: a new device on the same path
    ASSERT_FALSE(second.port().empty());
    const auto fresh = dir.path() / "receiver.new";
    std::filesystem::create_symlink(second.port(), fresh);
    std::filesystem::rename(fresh, link);
    ASSERT_TRUE(program.waitFor([&](const std::vector<json>& e) {
        const std::size_t lost = heldAt(e, "GPS signal lost");
        if (lost == e.size()) return false;
        const std::vector<json> after(e.begin() + static_cast<std::ptrdiff_t>(lost), e.end());
        const std::size_t back = heldAt(after, "");
        if (back == after.size()) return false;
        const auto ticks = ticksOf(std::vector<json>(after.begin() + static_cast<std::ptrdiff_t>(back), after.end()));
        return !ticks.empty() && ticks.back()["attvel"] != "-" && ticks.back()["attvel"] != "";
    }));
    EXPECT_EQ(program.finish(), 0);

    const auto events = program.events();
    const std::size_t lost = heldAt(events, "GPS signal lost");
    ASSERT_LT(lost, events.size());
    EXPECT_EQ(events[lost + 1]["event"], "sound");
    EXPECT_EQ(events[lost + 1]["file"], "sounds/stop.wav");
    bool dashShown = false;
    for (std::size_t i = lost; i < events.size() && !dashShown; ++i)
        dashShown = events[i]["event"] == "tick" && events[i]["attvel"] == "-";
    EXPECT_TRUE(dashShown);
    EXPECT_EQ(commandsAndErrors(events), (std::vector<std::string>{"START ", "EXIT "}));
}

TEST(LiveEndToEndTest, GpsdAsTheGpsService) {
    if (const std::string missing = testing::gpsfakeMissing(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
    testing::TempFolder dir;
    // About 13 sentences every 2 s: the capture's own pace.
    testing::GpsFake gpsd(kCapture, dir.path() / "gpsfake.out", 0.15);
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\nenglish=1\n[gpsd]\nhost=127.0.0.1\nport=" << gpsd.port() << "\n";
    const auto events = runLiveUntilTracked(dir);
    EXPECT_TRUE(hasBanner(events, "GPS opened..."));
    expectTrackedAverage(events);
}

// What a driver meets at the gantries: each "Identified" banner, and each journey record's
// positions, average and distance (without its dates and times).
struct SectionEvent {
    std::string banner;  // empty for a record
    double startLat = 0, startLon = 0, endLat = 0, endLon = 0;
    int average = 0, kilometres = 0;
};

std::vector<SectionEvent> sectionEvents(const std::vector<json>& events) {
    std::vector<SectionEvent> seen;
    for (const json& e : events) {
        if (e["event"] == "banner" && e["text"].get<std::string>().starts_with("Identified"))
            seen.push_back({e["text"].get<std::string>()});
        if (e["event"] == "record") {
            std::vector<std::string> fields;
            std::stringstream value(e["value"].get<std::string>());
            for (std::string field; std::getline(value, field, ';');)
                if (field.find_first_of(":/") == std::string::npos) fields.push_back(field);
            EXPECT_EQ(fields.size(), 6u) << e["value"];
            if (fields.size() != 6u) continue;
            seen.push_back({"", std::stod(fields[0]), std::stod(fields[1]), std::stod(fields[2]), std::stod(fields[3]),
                            std::stoi(fields[4]), std::stoi(fields[5])});
        }
    }
    return seen;
}

std::string describe(const std::vector<SectionEvent>& events) {
    std::ostringstream text;
    text.precision(9);
    for (const SectionEvent& e : events) {
        if (!e.banner.empty())
            text << "  banner " << e.banner << "\n";
        else
            text << "  record " << e.startLat << ";" << e.startLon << " to " << e.endLat << ";" << e.endLon
                 << ", average " << e.average << ", " << e.kilometres << " km\n";
    }
    return text.str();
}

double metresBetween(double lat1, double lon1, double lat2, double lon2) {
    // Equirectangular: plenty for the few hundred metres compared here.
    constexpr double kEarthRadius = 6371000.0, kDegree = 3.14159265358979323846 / 180.0;
    const double x = (lon2 - lon1) * kDegree * std::cos((lat1 + lat2) / 2.0 * kDegree);
    const double y = (lat2 - lat1) * kDegree;
    return std::hypot(x, y) * kEarthRadius;
}

// A live drive and its replay meet the same gantries in the same order, with the same banners.
// Their records may differ where the wall clock has a say: the live monitor passes run on the
// clock while the receiver's blocks come on the receiver's clock, so which pass first sees a
// block, and so which fix anchors a section (the last accumulated one, every third pass) and which
// fix ends it, can shift by a receiver cycle or two; the time a section lasts by a pass's delay.
// Those differ within a bound that still tells a wrong gantry (these two are 430 m apart), a
// missing section or a wrong average.
void expectSameSections(const std::vector<SectionEvent>& live, const std::vector<SectionEvent>& replay) {
    // Two 2-second cycles of this drive (at most 107 km/h, 59 m a cycle).
    constexpr double kTwoCycles = 120.0;
    // One cycle's shift changes a section of half a kilometre by a few km/h at most.
    constexpr int kAverageSlack = 4;
    const std::string both = "live:\n" + describe(live) + "replay:\n" + describe(replay);
    ASSERT_EQ(live.size(), replay.size()) << both;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const SectionEvent &a = live[i], &b = replay[i];
        EXPECT_EQ(a.banner, b.banner) << "event " << i << "\n" << both;
        if (!a.banner.empty() || !b.banner.empty()) continue;
        EXPECT_LE(metresBetween(a.startLat, a.startLon, b.startLat, b.startLon), kTwoCycles) << "start, event " << i
                                                                                            << "\n" << both;
        EXPECT_LE(metresBetween(a.endLat, a.endLon, b.endLat, b.endLon), kTwoCycles) << "end, event " << i << "\n"
                                                                                    << both;
        EXPECT_NEAR(a.average, b.average, kAverageSlack) << "event " << i << "\n" << both;
        // Whole kilometres of a distance that may differ by two cycles.
        EXPECT_NEAR(a.kilometres, b.kilometres, 1) << "event " << i << "\n" << both;
    }
}

// A live drive recorded with --record-nmea replays from its file to the same sections: the same
// start and end gantries, the same journey records but for what the wall clock may shift.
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

    // The drive goes on until both gantries' banners and the section's record are out (the end
    // gantry is announced when found ahead, its record written once the car is past its line).
    LiveProgram program(dir, "--record-nmea");
    program.send("START");
    const bool bothGantries = program.waitFor([](const std::vector<json>& events) {
        int banners = 0, records = 0;
        for (const SectionEvent& e : sectionEvents(events)) ++(e.banner.empty() ? records : banners);
        return banners >= 2 && records >= 1;
    });
    program.send("STOP");
    ASSERT_EQ(program.finish(), 0);
    const auto sections = sectionEvents(program.events());
    ASSERT_TRUE(bothGantries) << "the live drive did not pass both gantries within three minutes:\n"
                              << describe(sections);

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
    expectSameSections(sections, sectionEvents(readEvents(replayOut)));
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
