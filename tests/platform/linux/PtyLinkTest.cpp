// The serial link on a real pseudo-terminal: the Linux port, the port name mapping, and the block
// rule with real timing. Timing checks keep wide margins: the machine may be loaded. A read "at
// once" is told from one that waited for the silence by the silence itself: a wait for it takes
// at least kSilenceMs on the same clock, however idle the machine, while a loaded machine only
// makes the quick read slower.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "input/SerialLink.h"
#include "platform/linux/PortPaths.h"
#include "program/LinuxDevices.h"
#include "program/ProgramSettings.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"
#include "tests/platform/linux/TestPty.h"
#include "tests/platform/linux/WatchedPort.h"
#include "tests/support/TempFolder.h"
#include "tools/sim/NmeaLog.h"
#include "tools/sim/Pty.h"

namespace sectavel {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::TempFolder;

constexpr auto kSilence = std::chrono::milliseconds(SerialLink::kSilenceMs);
using testing::TestPty;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kDrive =
    std::filesystem::path(SECTAVEL_TEST_DATA) / "nmea/drives/excerpt_reno_022524-023924.nmea";

struct TimedBlock {
    std::string text;
    Steady::time_point at;
};

class LinkOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(link.OpenCOMPort("com7:"));
        ASSERT_TRUE(link.SetupCOMPort());
    }

    // Reads blocks until `bytes` bytes have come or `limit` blocks were read.
    std::vector<TimedBlock> readBlocks(std::size_t bytes, int limit) {
        std::vector<TimedBlock> blocks;
        std::size_t total = 0;
        for (int i = 0; i < limit && total < bytes; ++i) {
            std::string text = link.ReadCOMBlock();
            total += text.size();
            blocks.push_back({std::move(text), Steady::now()});
        }
        return blocks;
    }

    static std::vector<std::string> nonEmpty(const std::vector<TimedBlock>& blocks) {
        std::vector<std::string> texts;
        for (const auto& b : blocks)
            if (!b.text.empty()) texts.push_back(b.text);
        return texts;
    }

    TestPty pty;
    TempFolder folder;
    TermiosPort port{portEntriesFrom(testing::writePortsSection(folder.path(), 7, pty.slavePath()))};
    SystemClock clock;
    SerialLink link{port, clock};
};

TEST_F(LinkOnPty, SetupLeavesTheLineRawAt9600EightNOneWithReadsThatReturnAtOnce) {
    EXPECT_EQ(port.device(), pty.slavePath());
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

// No echo, no line editing, no translation: every byte value arrives as it was sent.
TEST_F(LinkOnPty, EveryByteArrivesAsSent) {
    std::string sent;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) sent += static_cast<char>(b);
    sent += "$GPRMC,1\r\n\x03\x04\x11\x13\x7f\r\r\n";
    pty.write(sent);
    const auto blocks = readBlocks(sent.size(), 5);
    std::string got;
    for (const auto& b : blocks) got += b.text;
    EXPECT_EQ(got, sent);
}

TEST_F(LinkOnPty, ASecondOpenOfThePortIsRefusedUntilItIsClosed) {
    TermiosPort other(portEntriesFrom(folder.path() / "settings.ini"));
    SerialLink otherLink(other, clock);
    EXPECT_FALSE(otherLink.OpenCOMPort("com7:"));
    link.CloseCOMPort();
    EXPECT_TRUE(otherLink.OpenCOMPort("com7:"));
}

TEST_F(LinkOnPty, ClosingTwiceDoesNothingAndAClosedPortGivesEmptyBlocksAtOnce) {
    link.CloseCOMPort();
    link.CloseCOMPort();
    EXPECT_FALSE(link.isOpen());
    const auto start = Steady::now();
    EXPECT_EQ(link.ReadCOMBlock(), "");
    EXPECT_LT(Steady::now() - start, kSilence);
}

TEST(PortWithoutDevice, OpenIsFalse) {
    TempFolder folder;
    std::ofstream(folder.path() / "plain.txt") << "not a terminal\n";
    std::ofstream(folder.path() / "settings.ini") << "[ports]\n3=" << (folder.path() / "plain.txt").string()
                                                   << "\n4=" << (folder.path() / "missing").string() << "\n5=ttyUSB0\n";
    TermiosPort port(portEntriesFrom(folder.path() / "settings.ini"));
    SystemClock clock;
    SerialLink link(port, clock);
    EXPECT_FALSE(link.OpenCOMPort("com3:"));    // a plain file
    EXPECT_FALSE(link.OpenCOMPort("com4:"));    // nothing there
    EXPECT_FALSE(link.OpenCOMPort("com5:"));    // a relative path maps to nothing
    EXPECT_FALSE(link.OpenCOMPort("com200:"));  // /dev/ttyS199
}

// A device this user may not open: the port tells which device, the group that owns it and the
// system's message, so that the user can be told to join the group. Run as root, the open is
// tried by a child that has become the unprivileged user "nobody" (root opens anything); else
// the pseudo-terminal is made unreadable to its owner, which refuses the owner too.
struct DeniedOpen {
    bool opened = false;
    std::optional<PortAccessDenied> denied;
};

DeniedOpen openAsThisUserOrNobody(const std::filesystem::path& folder) {
    const auto tryOpen = [&folder] {
        TermiosPort port(portEntriesFrom(folder / "settings.ini"));
        SystemClock clock;
        SerialLink link(port, clock);
        DeniedOpen result;
        result.opened = link.OpenCOMPort("com7:");
        result.denied = link.OpenDenied();
        return result;
    };
    if (::geteuid() != 0) return tryOpen();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        const DeniedOpen result = dropped ? tryOpen() : DeniedOpen{true, std::nullopt};
        std::string text = result.opened ? "opened" : "refused";
        if (result.denied) text += "\n" + result.denied->device + "\n" + result.denied->group + "\n" + result.denied->reason;
        [[maybe_unused]] const auto written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    DeniedOpen result;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    result.opened = lines[0] == "opened";
    if (lines.size() == 4) result.denied = PortAccessDenied{lines[1], lines[2], lines[3]};
    return result;
}

TEST(PortThisUserMayNotOpen, TellsTheDeviceItsGroupAndTheSystemsMessage) {
    TestPty pty;
    TempFolder folder;
    testing::writePortsSection(folder.path(), 7, pty.slavePath());
    std::string group;
    if (::geteuid() == 0) {
        const ::group* dialout = ::getgrnam("dialout");
        const gid_t gid = dialout ? dialout->gr_gid : 20;
        ASSERT_EQ(::chown(pty.slavePath().c_str(), static_cast<uid_t>(-1), gid), 0);
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);
        group = dialout ? "dialout" : "20";
    } else {
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);  // no group may open it: none is named
    }
    const DeniedOpen result = openAsThisUserOrNobody(folder.path());
    EXPECT_FALSE(result.opened);
    ASSERT_TRUE(result.denied.has_value());
    EXPECT_EQ(result.denied->device, pty.slavePath().string());
    EXPECT_EQ(result.denied->group, group);
    EXPECT_EQ(result.denied->reason, std::strerror(EACCES));
}

// Other failures (no device, not a terminal, an unmapped port, a bad name) are not a matter of
// permission.
TEST(PortThisUserMayNotOpen, OtherFailuresReportNoRefusal) {
    TempFolder folder;
    std::ofstream(folder.path() / "plain.txt") << "not a terminal\n";
    std::ofstream(folder.path() / "settings.ini") << "[ports]\n3=" << (folder.path() / "plain.txt").string()
                                                   << "\n4=" << (folder.path() / "missing").string() << "\n";
    TermiosPort port(portEntriesFrom(folder.path() / "settings.ini"));
    SystemClock clock;
    SerialLink link(port, clock);
    for (const char* name : {"com3:", "com4:", "com200:", "com:"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(link.OpenCOMPort(name));
        EXPECT_FALSE(link.OpenDenied().has_value());
    }
}

// The port box accepts 0: a [ports] entry for it is used like any other.
TEST(PortZero, OpensTheDeviceItsEntryNames) {
    TestPty pty;
    TempFolder folder;
    TermiosPort port(portEntriesFrom(testing::writePortsSection(folder.path(), 0, pty.slavePath())));
    SystemClock clock;
    SerialLink link(port, clock);
    EXPECT_TRUE(link.OpenCOMPort("com0:"));
    EXPECT_EQ(port.device(), pty.slavePath());
    link.CloseCOMPort();
}

struct PathCase {
    const char* name;
    const char* ports;  // the [ports] section's lines, or nullptr for no settings file
    unsigned number;
    const char* device;  // nullptr: no device
};

class DevicePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePaths, FromThePortsSectionElseTtyS) {
    TempFolder folder;
    const auto file = folder.path() / "settings.ini";
    if (GetParam().ports) std::ofstream(file) << "[settaggi]\ncomport=7\n" << GetParam().ports;
    const auto path = devicePathForPort(GetParam().number, readPortEntries(file));
    if (GetParam().device) {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->string(), GetParam().device);
    } else {
        EXPECT_FALSE(path.has_value()) << path->string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevicePaths,
    ::testing::Values(PathCase{"NoFileComOne", nullptr, 1, "/dev/ttyS0"},
                      PathCase{"NoFileCom255", nullptr, 255, "/dev/ttyS254"},
                      PathCase{"NoSection", "", 7, "/dev/ttyS6"},
                      PathCase{"Mapped", "[ports]\n7=/dev/ttyUSB0\n3=/dev/rfcomm0\n", 7, "/dev/ttyUSB0"},
                      PathCase{"MappedBluetooth", "[ports]\n7=/dev/ttyUSB0\n3=/dev/rfcomm0\n", 3, "/dev/rfcomm0"},
                      PathCase{"OtherNumbersStillTtyS", "[ports]\n7=/dev/ttyUSB0\n", 2, "/dev/ttyS1"},
                      PathCase{"SectionNameIgnoresCase", "[PORTS]\n7=/dev/ttyACM0\n", 7, "/dev/ttyACM0"},
                      PathCase{"KeyIsThePlainNumber", "[ports]\n07=/dev/ttyUSB0\n", 7, "/dev/ttyS6"},
                      PathCase{"EmptyValueIsNoEntry", "[ports]\n7=\n", 7, "/dev/ttyS6"},
                      PathCase{"RelativePathMapsNothing", "[ports]\n7=ttyUSB0\n", 7, nullptr},
                      PathCase{"ZeroWithoutEntryIsNoPort", nullptr, 0, nullptr},
                      PathCase{"ZeroMappedLikeAnyOther", "[ports]\n0=/dev/rfcomm0\n", 0, "/dev/rfcomm0"},
                      PathCase{"BeyondTheLastPort", "[ports]\n256=/dev/ttyUSB0\n", 256, nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Bursts written at the pace of 9600 baud, 1.3 s apart: each burst is one block.
TEST_F(LinkOnPty, BurstsWithGapsOverOneSecondGiveOneBlockPerBurst) {
    const std::vector<std::string> bursts = {
        "$GPRMC,100000,A,4530.0000,N,00910.0000,E,60.0,90.0,050126,,*00\r\n$GPGGA,100000,4530.0000,N*00\r\n",
        "$GPRMC,100002,A,4530.0100,N,00910.0300,E,61.0,90.0,050126,,*00\r\n$GPGSA,A,3,02,04,,,,,,,,,,,2.0,1.1,1.6*00\r\n",
        "$GPGGA,100004,4530.0200,N*00\r\n$GPRMC,100004,A,4530.0200,N,00910.0600,E,62.0,90.0,050126,,*00\r\n"};
    std::size_t total = 0;
    for (const auto& b : bursts) total += b.size();
    std::thread receiver([&] {
        const auto origin = Steady::now() + 100ms;
        for (std::size_t i = 0; i < bursts.size(); ++i)
            sim::writePaced(pty.master(), bursts[i], 9600, origin + i * 1500ms);
    });
    const auto blocks = readBlocks(total, 12);
    receiver.join();
    EXPECT_EQ(nonEmpty(blocks), bursts);
}

// Plays the first `count` cycles of the recorded drive at 9600 baud, one burst per cycle, with the
// cycle's step divided by `speedup`; returns the bytes played.
std::string playDrive(int count, double speedup, TestPty& pty, std::thread& player) {
    auto cycles = sim::splitCycles(readFile(kDrive));
    cycles.resize(static_cast<std::size_t>(count));
    const auto starts = sim::cycleStarts(cycles, speedup, 10.0);
    std::string all;
    for (const auto& c : cycles) all += c.bytes;
    player = std::thread([cycles, starts, &pty] {
        const auto origin = Steady::now() + 100ms;
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            const auto at = origin + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(starts[i]));
            sim::writePaced(pty.master(), cycles[i].bytes, 9600, at);
        }
    });
    return all;
}

// The recorded Garmin drive sends a 555-byte burst every 2 s: more than a second of silence
// follows each, so every cycle is one block.
TEST_F(LinkOnPty, ARealCaptureAtItsRealTwoSecondCycleGivesOneBlockPerCycle) {
    constexpr int kCycles = 5;
    auto cycles = sim::splitCycles(readFile(kDrive));
    std::thread player;
    const std::string played = playDrive(kCycles, 1.0, pty, player);
    const auto blocks = readBlocks(played.size(), 4 * kCycles);
    player.join();
    std::vector<std::string> expected;
    for (int i = 0; i < kCycles; ++i) expected.push_back(cycles[static_cast<std::size_t>(i)].bytes);
    EXPECT_EQ(nonEmpty(blocks), expected);
}

// The same receiver at 1 Hz: about 0.4 s of silence between bursts, too short to end a block by
// silence; the gathering bound hands on a block about every second, each of whole sentences.
TEST_F(LinkOnPty, ARealCaptureAtOneHertzGivesABlockAboutEverySecond) {
    constexpr int kCycles = 12;
    std::thread player;
    const std::string played = playDrive(kCycles, 2.0, pty, player);
    const auto blocks = readBlocks(played.size(), 4 * kCycles);
    player.join();

    std::string all;
    int oneFix = 0;
    std::vector<Steady::time_point> times;
    for (const auto& b : blocks) {
        all += b.text;
        if (b.text.empty()) continue;
        times.push_back(b.at);
        EXPECT_EQ(b.text.back(), '\n') << "a block must end after a whole sentence";
        std::size_t rmc = 0;
        for (auto p = b.text.find("$GPRMC"); p != std::string::npos; p = b.text.find("$GPRMC", p + 1)) ++rmc;
        if (rmc == 1) ++oneFix;
    }
    EXPECT_EQ(all, played);  // nothing lost, nothing twice, in order
    ASSERT_GE(times.size(), static_cast<std::size_t>(kCycles - 2));
    EXPECT_LE(times.size(), static_cast<std::size_t>(kCycles + 2));
    // Where the bound cuts depends on when the reader met the first byte of a block, which a loaded
    // machine shifts: most blocks still hold one fix (a bound of two seconds would give none, one
    // of half a second would give twice the blocks).
    EXPECT_GE(oneFix, kCycles / 2);
    const double seconds = std::chrono::duration<double>(times.back() - times.front()).count();
    const double average = seconds / static_cast<double>(times.size() - 1);
    EXPECT_GT(average, 0.8);
    EXPECT_LT(average, 1.25);
}

// The sleeps of the calling thread so far: each is a wake-up of the program when it ends.
long sleepsOfThisThread() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    throw std::runtime_error("no voluntary_ctxt_switches in /proc/thread-self/status");
}

// The same 1 Hz stream, played in pieces of about 10 ms of line time as a UART hands them on: the
// reader sleeps through each burst and takes it at the gathering bound, so it wakes a couple of
// times per block, not at every piece (about fifty a burst).
TEST_F(LinkOnPty, AOneHertzStreamWakesTheReaderAFewTimesPerBlock) {
    constexpr int kCycles = 6;
    std::thread player;
    const std::string played = playDrive(kCycles, 2.0, pty, player);
    const long before = sleepsOfThisThread();
    const auto blocks = readBlocks(played.size(), 4 * kCycles);
    const long sleeps = sleepsOfThisThread() - before;
    player.join();
    std::string all;
    for (const auto& b : blocks) all += b.text;
    EXPECT_EQ(all, played);
    EXPECT_LE(sleeps, 4 * static_cast<long>(blocks.size())) << blocks.size() << " blocks";
}

// A receiver that keeps sending without a line end holds its block open; pulling it out ends the
// block at once with every byte gathered, and later blocks are empty at once.
TEST_F(LinkOnPty, AVanishedPortEndsTheBlockWithWhatWasGatheredAndLaterOnesAtOnce) {
    const std::string sent = "$GPRMC,100000,A,4530.0000,N,00910.0000,E,60.0,90.0,050126";
    Steady::time_point lastByte;
    std::thread receiver([&] {
        for (char c : sent) {
            lastByte = Steady::now();
            pty.write(std::string(1, c));
            std::this_thread::sleep_for(40ms);
        }
        pty.hangUp();
    });
    const std::string block = link.ReadCOMBlock();
    const auto ended = Steady::now();
    receiver.join();
    EXPECT_EQ(block, sent);
    EXPECT_LT(ended - lastByte, kSilence);  // the silence limit alone would end it only a second after the last byte

    for (int i = 0; i < 3; ++i) {
        const auto start = Steady::now();
        EXPECT_EQ(link.ReadCOMBlock(), "");
        EXPECT_LT(Steady::now() - start, kSilence);
    }
    link.CloseCOMPort();
}

// --- the reader asleep on the port between bytes ---

class SleepingLinkOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.canWait());
        ASSERT_TRUE(link.OpenCOMPort("com7:"));
        ASSERT_TRUE(link.SetupCOMPort());
        watched.forget();
    }

    // Runs `act` on a thread of its own once the reader sleeps in its first wait.
    std::thread whenAsleep(std::function<void()> act) {
        return std::thread([this, act = std::move(act)] {
            const auto deadline = Steady::now() + 10s;
            while (!watched.waiting && Steady::now() < deadline) std::this_thread::sleep_for(1ms);
            act();
        });
    }

    TestPty pty;
    TempFolder folder;
    TermiosPort port{portEntriesFrom(testing::writePortsSection(folder.path(), 7, pty.slavePath()))};
    testing::WatchedPort watched{port};
    SystemClock clock;
    SerialLink link{watched, clock};
};

struct QuietCase {
    const char* name;
    std::string sentence;  // written once the reader sleeps; empty: the receiver stays silent
};

class QuietPort : public SleepingLinkOnPty, public ::testing::WithParamInterface<QuietCase> {};

// Polling every 10 ms would read about a hundred times a second; asleep between bytes, the reader
// reads a few times per block and the wait ends with the bytes or the silence.
TEST_P(QuietPort, TheReaderSleepsUntilBytesArriveOrTheSilenceEndsTheBlock) {
    const std::string sentence = GetParam().sentence;
    std::thread writer = whenAsleep([&] {
        if (!sentence.empty()) pty.write(sentence);
    });
    const auto start = Steady::now();
    const std::string block = link.ReadCOMBlock();
    const auto took = Steady::now() - start;
    writer.join();

    EXPECT_EQ(block, sentence);
    EXPECT_GE(took, 900ms);  // the silence of 1000 ms still ends it
    EXPECT_LT(watched.reads.load(), 20);
    const auto ends = watched.waitEnds();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), PortWait::TimedOut);
    if (!sentence.empty()) {
        EXPECT_EQ(ends.front(), PortWait::Readable);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietPort,
    ::testing::Values(QuietCase{"Silent", ""},
                      QuietCase{"OneSentence", "$GPRMC,100000,A,4530.0000,N,00910.0000,E,60.0,90.0,050126,,*00\r\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A receiver pulled out while the reader sleeps: the wait sees the hang-up and the block ends
// with the bytes gathered, without waiting for the silence.
TEST_F(SleepingLinkOnPty, AHangUpWakesTheSleepingReaderAndEndsTheBlock) {
    const std::string sent = "$GPRMC,100000,A,4530.0000,N";
    pty.write(sent);
    std::thread puller = whenAsleep([&] { pty.hangUp(); });
    const std::string block = link.ReadCOMBlock();
    puller.join();
    EXPECT_EQ(block, sent);
    const auto ends = watched.waitEnds();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), PortWait::Gone);

    const auto start = Steady::now();
    EXPECT_EQ(link.ReadCOMBlock(), "");
    EXPECT_LT(Steady::now() - start, kSilence);
    link.CloseCOMPort();
}

// A wake-up ends the wait at once, and one given while nobody waits ends the next wait: a request
// made just before the reader falls asleep is not lost.
TEST_F(SleepingLinkOnPty, AWakeUpEndsTheWaitInProgressOrTheNextOne) {
    link.wakeReader();
    EXPECT_EQ(port.waitForBytes(5000), PortWait::Woken);
    std::thread waker = whenAsleep([&] { link.wakeReader(); });
    const auto start = Steady::now();
    EXPECT_EQ(watched.waitForBytes(5000), PortWait::Woken);
    EXPECT_LT(Steady::now() - start, 4s);
    waker.join();
    EXPECT_EQ(port.waitForBytes(50), PortWait::TimedOut);  // each wake-up is taken once
    pty.write("$");
    EXPECT_EQ(port.waitForBytes(5000), PortWait::Readable);
    link.CloseCOMPort();
    EXPECT_EQ(port.waitForBytes(5000), PortWait::Gone);
}

// Asleep through a burst, the reader is not woken by the bytes, which stay queued; a request of
// the receiver thread (pause, STOP) and a hang-up end the sleep at once.
TEST_F(SleepingLinkOnPty, BytesDoNotEndASleepThroughABurstWakeUpsAndHangUpsDo) {
    ASSERT_TRUE(port.canSleepThroughBytes());
    pty.write("$GPRMC,1");
    EXPECT_EQ(port.sleepThroughBytes(200), PortWait::TimedOut);
    std::thread waker = whenAsleep([&] { link.wakeReader(); });
    EXPECT_EQ(watched.sleepThroughBytes(60'000), PortWait::Woken);
    waker.join();
    std::thread puller = whenAsleep([&] { pty.hangUp(); });
    EXPECT_EQ(watched.sleepThroughBytes(60'000), PortWait::Gone);
    puller.join();
}

// A block whose start the last cut carried over already has its first byte: the reader sleeps
// through to its bound at once, and the bytes that follow do not wake it.
TEST_F(SleepingLinkOnPty, ABlockCarriedOverFromTheLastCutSleepsToItsBoundAtOnce) {
    pty.write("$GPGGA,1*00\r\n$GPRMC,2");
    EXPECT_EQ(link.ReadCOMBlock(), "$GPGGA,1*00\r\n");
    watched.forget();
    std::thread writer = whenAsleep([&] { pty.write("*00\r\n"); });
    const std::string block = link.ReadCOMBlock();
    writer.join();
    EXPECT_EQ(block, "$GPRMC,2*00\r\n");
    EXPECT_EQ(watched.waitEnds(), std::vector<PortWait>{PortWait::TimedOut});
}

// --- the receiver's rate found on a pseudo-terminal ---

// A receiver on the master side, five bursts a second. One at its own rate (`baud`) talks only
// while the line is set to it (the test reads the rate back from its own descriptor of the
// slave) and writes framing garbage otherwise, as a UART at another rate hears; one at any rate
// (0) talks whatever the line is set to, as a pseudo-terminal or a USB CDC receiver does.
class PtyReceiver {
public:
    PtyReceiver(TestPty& pty, unsigned baud) : pty_(pty), baud_(baud), thread_([this] { run(); }) {}
    ~PtyReceiver() {
        stop_ = true;
        thread_.join();
    }
    PtyReceiver(const PtyReceiver&) = delete;
    PtyReceiver& operator=(const PtyReceiver&) = delete;

    static const std::string kBurst;

private:
    void run() {
        while (!stop_) {
            termios t{};
            const bool atItsRate = baud_ == 0 || (tcgetattr(pty_.slave(), &t) == 0 && cfgetispeed(&t) == speedCode(baud_));
            std::string bytes = kBurst;
            if (!atItsRate)
                for (char& c : bytes) c = static_cast<char>(c ^ 0xA5);
            pty_.write(bytes);
            std::this_thread::sleep_for(200ms);
        }
    }
    static speed_t speedCode(unsigned baud) {
        switch (baud) {
        case 4800: return B4800;
        case 9600: return B9600;
        case 38400: return B38400;
        default: throw std::invalid_argument("no such rate in these tests");
        }
    }

    TestPty& pty_;
    const unsigned baud_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const std::string PtyReceiver::kBurst =
    "$GPRMC,100000,A,4530.0000,N,00910.0000,E,60.0,90.0,050126,,*19\r\n$GNGGA,100000,4530.0000,N,00910.0000,E,1,08,1.0,120.0,M,,*0E\r\n";

speed_t slaveSpeed(const TestPty& pty) {
    termios t{};
    return tcgetattr(pty.slave(), &t) == 0 ? cfgetispeed(&t) : B0;
}

TEST(PtyReceiverBurst, HoldsTwoSentencesWhoseChecksumsHold) {
    EXPECT_EQ(checkedSentences(PtyReceiver::kBurst), 2);
}

struct PtyRateCase {
    const char* name;
    unsigned baud;
    speed_t code;
};

class ReceiverOnPtyAtItsRate : public SleepingLinkOnPty, public ::testing::WithParamInterface<PtyRateCase> {};

TEST_P(ReceiverOnPtyAtItsRate, IsFoundAndThePortLeftAtIt) {
    PtyReceiver receiver(pty, GetParam().baud);
    EXPECT_EQ(link.FindLineSpeed(), PauseOutcome::Slept);
    EXPECT_EQ(link.lineSpeed(), GetParam().baud);
    EXPECT_EQ(slaveSpeed(pty), GetParam().code);
    EXPECT_EQ(link.TakeLineSpeedNews(), (LineSpeedNews{GetParam().baud, true}));
    const std::string block = link.ReadCOMBlock();
    EXPECT_GE(checkedSentences(block), 2) << block;  // sentences, not garbage
}

INSTANTIATE_TEST_SUITE_P(Rates, ReceiverOnPtyAtItsRate,
                         ::testing::Values(PtyRateCase{"At38400", 38400, B38400}, PtyRateCase{"At4800", 4800, B4800}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A pseudo-terminal takes bytes at any rate: the first rate hears the receiver, no other is set,
// and the search ends with the first sentences: no second rate is ever tried.
TEST_F(SleepingLinkOnPty, APortThatTakesAnyRateIsHeardAtOnceAt9600) {
    PtyReceiver receiver(pty, 0);
    link.FindLineSpeed();
    EXPECT_EQ(watched.speedsSet.load(), 0);
    EXPECT_EQ(slaveSpeed(pty), static_cast<speed_t>(B9600));
    EXPECT_EQ(link.TakeLineSpeedNews(), (LineSpeedNews{9600, true}));
    EXPECT_GE(checkedSentences(link.ReadCOMBlock()), 2);
}

// Nothing heard at any rate: the port goes back to 9600 and reads on, for a receiver that is
// still warming up.
TEST_F(SleepingLinkOnPty, SilenceAtEveryRateLeaves9600AndReadingGoesOn) {
    link.FindLineSpeed();
    EXPECT_EQ(watched.speedsSet.load(), static_cast<int>(kReceiverLineSpeeds.size()));  // each other rate, then back
    EXPECT_EQ(slaveSpeed(pty), static_cast<speed_t>(B9600));
    EXPECT_EQ(link.TakeLineSpeedNews(), (LineSpeedNews{9600, false}));
    pty.write(PtyReceiver::kBurst);
    EXPECT_EQ(link.ReadCOMBlock(), PtyReceiver::kBurst);
}

// The rate the user fixed in the port map is set at once, and not searched.
TEST(PtyFixedRate, IsSetFromThePortMap) {
    TestPty pty;
    TempFolder folder;
    TermiosPort port(portEntriesFrom(testing::writePortsSection(folder.path(), 7, pty.slavePath(), 38400)));
    SystemClock clock;
    SerialLink link(port, clock);
    ASSERT_TRUE(link.OpenCOMPort("com7:"));
    ASSERT_TRUE(link.SetupCOMPort());
    EXPECT_EQ(slaveSpeed(pty), static_cast<speed_t>(B38400));
    EXPECT_FALSE(link.lineSpeedToFind());
}

struct FixedRateCase {
    const char* name;
    const char* ports;
    unsigned number;
    std::optional<unsigned> baud;
};

class FixedRates : public ::testing::TestWithParam<FixedRateCase> {};

TEST_P(FixedRates, FromTheEntryNDotBaudWhenItIsAReceiverRate) {
    TempFolder folder;
    const auto file = folder.path() / "settings.ini";
    std::ofstream(file) << GetParam().ports;
    EXPECT_EQ(fixedSpeedForPort(GetParam().number, readPortEntries(file)), GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixedRates,
    ::testing::Values(FixedRateCase{"Fixed", "[ports]\n7=/dev/ttyUSB0\n7.baud=38400\n", 7, 38400u},
                      FixedRateCase{"WithoutADevice", "[ports]\n7.baud=4800\n", 7, 4800u},
                      FixedRateCase{"BlanksAround", "[ports]\n7.baud = 115200 \n", 7, 115200u},
                      FixedRateCase{"OtherPort", "[ports]\n3.baud=38400\n", 7, std::nullopt},
                      FixedRateCase{"NotAReceiverRate", "[ports]\n7.baud=2400\n", 7, std::nullopt},
                      FixedRateCase{"NotANumber", "[ports]\n7.baud=fast\n", 7, std::nullopt},
                      FixedRateCase{"NoEntry", "[ports]\n7=/dev/ttyUSB0\n", 7, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The line on standard error names the device and the rate, or every rate tried and the one kept.
TEST(LineSpeedNote, TellsTheRateFoundOrTheRatesTried) {
    EXPECT_EQ(lineSpeedNote("/dev/ttyUSB0", {38400, true}), "receiver on /dev/ttyUSB0 heard at 38400 baud");
    EXPECT_EQ(lineSpeedNote("/dev/ttyUSB0", {9600, false}),
              "no NMEA sentences heard on /dev/ttyUSB0 at 9600, 4800, 38400, 115200, 19200 or 57600 baud; staying at "
              "9600 baud");
}

// A group is named only when joining it would open the port: its members may read and write the
// device, and it is not root's own group.
TEST(PortThisUserMayNotOpen, NamesAGroupOnlyWhenItsMembersMayReadAndWrite) {
    const struct {
        unsigned mode;
        unsigned gid;
        const char* name;
        const char* named;
    } cases[] = {
        {S_IFCHR | 0660, 20, "dialout", "dialout"},
        {S_IFCHR | 0666, 20, "dialout", "dialout"},
        {S_IFCHR | 0670, 18, "", "18"},         // a group without a name: its number
        {S_IFCHR | 0600, 0, "root", ""},        // root:root 0600: closed to ordinary users
        {S_IFCHR | 0660, 0, "root", ""},        // root's own group: no user should join it
        {S_IFCHR | 0640, 20, "dialout", ""},    // read only: joining would not open it
        {S_IFCHR | 0620, 5, "tty", ""},         // write only (a terminal's mesg): neither
        {S_IFCHR | 0606, 20, "dialout", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode & 07777) + " gid " + std::to_string(c.gid));
        EXPECT_EQ(groupThatMayOpen(c.mode, c.gid, c.name), c.named);
    }
}

}  // namespace
}  // namespace sectavel
