// The receiver thread on a real pseudo-terminal, with the test's own thread as the window thread
// serving the hand-offs. Timing checks keep wide margins: the machine may be loaded.

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "input/ReceiverSlot.h"
#include "input/ReceiverThread.h"
#include "input/SerialLink.h"
#include "input/WindowHandOff.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"
#include "program/NmeaRecorder.h"
#include "program/ProgramSettings.h"
#include "platform/testing/FakePlatform.h"
#include "tests/platform/linux/TestPty.h"
#include "tests/platform/linux/WatchedPort.h"
#include "tests/support/TempFolder.h"

namespace sectavel {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::CountingEventPump;
using testing::TempFolder;
using testing::TestPty;

// The window thread's event loop: serves the receiver's hand-offs until `done` holds; false when
// the time is up first.
bool serveHandOffsUntil(WindowHandOff& handOff, const std::function<bool()>& done, Steady::duration limit) {
    const auto deadline = Steady::now() + limit;
    while (!done()) {
        if (Steady::now() > deadline) return false;
        if (!handOff.serve()) std::this_thread::sleep_for(1ms);
    }
    return true;
}

const std::string kRmc1 = "$GPRMC,100000,A,4530.0000,N,00910.0000,E,60.0,90.0,050126,,*00";
const std::string kRmc2 = "$GPRMC,100001,A,4530.0100,N,00910.0300,E,61.0,90.0,050126,,*00";

class ReceiverOnPty : public ::testing::Test {
protected:
    void SetUp() override { openPort(); }

    void openPort() {
        link.CloseCOMPort();
        ASSERT_TRUE(link.OpenCOMPort("com4:"));
        ASSERT_TRUE(link.SetupCOMPort());
    }

    // The window thread's event loop: serves hand-offs until `done` holds or the time is up.
    bool serveUntil(const std::function<bool()>& done, Steady::duration limit = 10s) {
        return serveHandOffsUntil(handOff, done, limit);
    }
    void serveFor(Steady::duration span) {
        const auto end = Steady::now() + span;
        serveUntil([&] { return Steady::now() >= end; }, span + 1s);
    }

    TestPty pty;
    TempFolder folder;
    // The rate fixed: these tests are about the thread; the search for the rate has tests of its own.
    TermiosPort port{portEntriesFrom(testing::writePortsSection(folder.path(), 4, pty.slavePath(), 9600))};
    SystemClock clock;
    testing::WatchedPort watched{port};
    SerialLink link{watched, clock};
    CountingEventPump pump;
    WindowHandOff handOff{pump};
    ReceiverSlot slot;
    std::atomic<bool> gpsRunning{true};
    TMyThread receiver{link, handOff, slot, gpsRunning};  // last: stopped before the rest goes
};

TEST_F(ReceiverOnPty, KeepsTheNewestPositionBlockWhileTheWindowServesItsHandOffs) {
    EXPECT_FALSE(receiver.ReceiverExists());
    receiver.StartReceiver();
    EXPECT_TRUE(receiver.ReceiverExists());
    pty.write("$GPGGA,100000,4530.0000,N*00\r\n" + kRmc1 + "\r\n");
    EXPECT_TRUE(serveUntil([&] { return slot.snapshot().find(kRmc1) != std::string::npos; }));
    pty.write("$GPGSV,3,1,12*00\r\n");  // no position sentence: the slot keeps its block
    serveFor(2500ms);
    EXPECT_EQ(slot.snapshot(), "$GPGGA,100000,4530.0000,N*00\r\n" + kRmc1);
    EXPECT_GT(pump.calls, 0);

    receiver.StopReceiver();
    EXPECT_TRUE(receiver.hasLeft());
}

TEST_F(ReceiverOnPty, APausedReceiverAsksNothingAndReadsNothingUntilStart) {
    receiver.StartReceiver();
    pty.write(kRmc1 + "\r\n");
    ASSERT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc1; }));

    receiver.PauseReceiver();
    EXPECT_TRUE(receiver.standsPaused());
    receiver.PauseReceiver();  // paused already: nothing to do
    const int callsWhenPaused = pump.calls;
    pty.write(kRmc2 + "\r\n");
    serveFor(1500ms);
    EXPECT_EQ(pump.calls, callsWhenPaused);
    EXPECT_FALSE(handOff.pending());
    EXPECT_EQ(slot.snapshot(), kRmc1);

    receiver.StartReceiver();
    EXPECT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc2; }));
    receiver.StopReceiver();
}

// STOP while a sentence is half received: the receiver pauses inside its block, the port is
// closed, and well after the silence limit START opens it again. The block goes on with the
// bytes that arrive then: the slot gets the sentence whole, never its first half alone.
TEST_F(ReceiverOnPty, StopThenStartContinuesTheBlockBeingGathered) {
    receiver.StartReceiver();
    const std::string firstHalf = kRmc1.substr(0, 30);
    pty.write(firstHalf);
    // STOP once the receiver has taken the half sentence off the line (on a loaded machine it may
    // take a while), so that it is in the block being gathered. The line's own queue may still
    // look empty before the bytes have reached it: count what the reader took instead.
    ASSERT_TRUE(serveUntil([&] { return watched.bytesRead >= static_cast<long>(firstHalf.size()); }));

    receiver.PauseReceiver();  // STOP
    link.CloseCOMPort();
    serveFor(1500ms);
    EXPECT_EQ(slot.snapshot(), "");

    openPort();  // START
    receiver.StartReceiver();
    pty.write(kRmc1.substr(30) + "\r\n");
    EXPECT_TRUE(serveUntil([&] { return !slot.snapshot().empty(); }));
    EXPECT_EQ(slot.snapshot(), kRmc1);
    receiver.StopReceiver();
}

// A recording sink gets every block as read, those without a position sentence too; it is opened
// and closed while the receiver stands paused, as START and STOP do.
TEST_F(ReceiverOnPty, ARecordingSinkGetsEveryBlockAsRead) {
    TempFolder program;
    NmeaRecorder recorder(program.path(), [] { return true; });
    ReceiverSlot ownSlot;
    TMyThread recorded(link, handOff, ownSlot, gpsRunning, &recorder);

    recorder.StartRecording();
    recorded.StartReceiver();
    pty.write("$GPGSV,3,1,12*00\r\n");
    serveFor(1500ms);  // one block of its own: the silence ends it
    pty.write(kRmc1 + "\r\n");
    ASSERT_TRUE(serveUntil([&] { return ownSlot.snapshot() == kRmc1; }));
    recorded.PauseReceiver();
    const std::filesystem::path file = recorder.currentFile();
    recorder.StopRecording();

    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, "$GPGSV,3,1,12*00\r\n" + kRmc1 + "\r\n");
    recorded.StopReceiver();
}

TEST_F(ReceiverOnPty, ClearingGpsRunningEndsTheLoopAndStartBeginsItAfresh) {
    receiver.StartReceiver();
    ASSERT_TRUE(serveUntil([&] { return pump.calls > 0; }));
    gpsRunning = false;
    EXPECT_TRUE(serveUntil([&] { return receiver.hasLeft(); }));
    EXPECT_TRUE(receiver.ReceiverExists());
    receiver.PauseReceiver();  // nothing to pause
    receiver.StopReceiver();   // left already: returns at once

    gpsRunning = true;
    receiver.StartReceiver();
    pty.write(kRmc2 + "\r\n");
    EXPECT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc2; }));
    receiver.StopReceiver();
}

// The receiver may be waiting for its hand-off when STOP asks it to pause: the window thread,
// busy with STOP, lets it go on to its next pause point without processing events.
TEST_F(ReceiverOnPty, PauseWhileTheReceiverWaitsForItsHandOffReleasesIt) {
    receiver.StartReceiver();
    const auto deadline = Steady::now() + 10s;
    while (!handOff.pending() && Steady::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(handOff.pending());

    receiver.PauseReceiver();
    EXPECT_TRUE(receiver.standsPaused());
    EXPECT_EQ(pump.calls, 0);
    receiver.StopReceiver();
    EXPECT_TRUE(receiver.hasLeft());
}

// The toolkit processes a STOP click while serving a hand-off: the pause inside it must not wait
// for the very hand-off being served.
TEST_F(ReceiverOnPty, PauseFromInsideTheEventsOfAHandOffReturns) {
    bool pausedInside = false;
    pump.hook = [&] {
        if (pump.calls == 1) {
            receiver.PauseReceiver();
            pausedInside = receiver.standsPaused();
        }
    };
    receiver.StartReceiver();
    ASSERT_TRUE(serveUntil([&] { return pump.calls >= 1; }));
    EXPECT_TRUE(pausedInside);
    receiver.StartReceiver();
    ASSERT_TRUE(serveUntil([&] { return pump.calls >= 3; }));
    receiver.StopReceiver();
}

TEST_F(ReceiverOnPty, StopWakesAPausedReceiver) {
    receiver.StartReceiver();
    receiver.PauseReceiver();
    receiver.StopReceiver();
    EXPECT_TRUE(receiver.hasLeft());
}

// A port that vanishes ends its block at once; the receiver neither spins on it nor changes the
// slot, and tries to open it again every few seconds (here it stays gone: the pseudo-terminal's
// far side is closed for good).
TEST_F(ReceiverOnPty, AVanishedPortNeitherSpinsNorChangesTheSlotAndIsTriedAgain) {
    receiver.StartReceiver();
    pty.write(kRmc1 + "\r\n");
    ASSERT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc1; }));
    pty.hangUp();
    ASSERT_TRUE(serveUntil([&] { return link.portGone(); }));
    const int passes = pump.calls;
    const auto from = Steady::now();
    ASSERT_TRUE(serveUntil([&] { return watched.failedOpens >= 2; }, 20s));
    // Two attempts a few seconds apart, and between them a pass or two, not hundreds.
    EXPECT_GE(Steady::now() - from, std::chrono::milliseconds(2 * SerialLink::kReopenMs - 500));
    EXPECT_LE(pump.calls - passes, 6);
    EXPECT_EQ(slot.snapshot(), kRmc1);
    EXPECT_TRUE(link.portGone());

    receiver.PauseReceiver();  // STOP
    EXPECT_TRUE(receiver.standsPaused());
    link.CloseCOMPort();
    receiver.StopReceiver();
}

// A receiver pulled out and plugged back in on the same port path: the receiver opens the port
// again by itself, and its sentences reach the slot without STOP and START.
TEST(ReceiverBackOnItsPort, IsOpenedAgainAndReadFrom) {
    TempFolder folder;
    auto first = std::make_unique<TestPty>();
    const auto path = folder.path() / "receiver";  // the port path the map names, as a udev link
    std::filesystem::create_symlink(first->slavePath(), path);
    TermiosPort port{portEntriesFrom(testing::writePortsSection(folder.path(), 4, path, 9600))};
    SystemClock clock;
    testing::WatchedPort watched{port};
    SerialLink link{watched, clock};
    CountingEventPump pump;
    WindowHandOff handOff{pump};
    ReceiverSlot slot;
    std::atomic<bool> gpsRunning{true};
    TMyThread receiver{link, handOff, slot, gpsRunning};
    ASSERT_TRUE(link.OpenCOMPort("com4:"));
    ASSERT_TRUE(link.SetupCOMPort());
    receiver.StartReceiver();
    const auto serveUntil = [&](const std::function<bool()>& done) { return serveHandOffsUntil(handOff, done, 20s); };

    first->write(kRmc1 + "\r\n");
    ASSERT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc1; }));
    first->hangUp();  // pulled out
    ASSERT_TRUE(serveUntil([&] { return link.portGone(); }));
    first.reset();

    // Plugged back in: the same path leads to the receiver's new device.
    TestPty second;
    const auto fresh = folder.path() / "receiver.new";
    std::filesystem::create_symlink(second.slavePath(), fresh);
    std::filesystem::rename(fresh, path);
    // The receiver talks once a second whether anyone listens or not; what came before the port
    // was set up again is purged.
    auto nextSentence = Steady::now();
    ASSERT_TRUE(serveUntil([&] {
        if (Steady::now() >= nextSentence) {
            second.write(kRmc2 + "\r\n");
            nextSentence = Steady::now() + 1s;
        }
        // A block may gather two of its seconds when the reader sleeps through a burst.
        return slot.snapshot().find(kRmc2) != std::string::npos;
    }));
    EXPECT_FALSE(link.portGone());
    EXPECT_EQ(watched.opens, 2);

    receiver.PauseReceiver();
    link.CloseCOMPort();
    receiver.StopReceiver();
}

TEST_F(ReceiverOnPty, ShutdownWithAHandOffNobodyServesDoesNotHang) {
    {
        std::atomic<bool> running{true};
        ReceiverSlot ownSlot;
        TMyThread other(link, handOff, ownSlot, running);
        other.StartReceiver();
        const auto deadline = Steady::now() + 10s;
        while (!handOff.pending() && Steady::now() < deadline) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(handOff.pending());
    }  // destroyed here: stopped and joined
    EXPECT_FALSE(handOff.pending());
}

// --- the receiver asleep on a quiet port ---

enum class Request { Pause, Stop };

class AsleepOnPty : public ::testing::TestWithParam<Request> {
protected:
    void SetUp() override {
        ASSERT_TRUE(link.OpenCOMPort("com4:"));
        ASSERT_TRUE(link.SetupCOMPort());
    }

    // The window thread's event loop until `done` holds; false when the time is up.
    bool serveUntil(const std::function<bool()>& done, Steady::duration limit = 10s) {
        return serveHandOffsUntil(handOff, done, limit);
    }

    TestPty pty;
    TempFolder folder;
    // The rate fixed, as above.
    TermiosPort port{portEntriesFrom(testing::writePortsSection(folder.path(), 4, pty.slavePath(), 9600))};
    testing::WatchedPort watched{port};
    SystemClock clock;
    SerialLink link{watched, clock};
    CountingEventPump pump;
    WindowHandOff handOff{pump};
    ReceiverSlot slot;
    std::atomic<bool> gpsRunning{true};
    TMyThread receiver{link, handOff, slot, gpsRunning};
};

// STOP or shutdown while the receiver sleeps on a port with nothing to read: the request wakes the
// wait at once instead of being met when the silence ends the block.
TEST_P(AsleepOnPty, ARequestWakesTheReaderAtOnce) {
    receiver.StartReceiver();
    ASSERT_TRUE(serveUntil([&] { return watched.waiting.load(); }));
    if (GetParam() == Request::Pause) {
        receiver.PauseReceiver();
        EXPECT_TRUE(receiver.standsPaused());
    } else {
        receiver.StopReceiver();
        EXPECT_TRUE(receiver.hasLeft());
    }
    // The wait ended by the request, not by the silence (how long that took is the machine's say).
    const auto ends = watched.waitEnds();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), PortWait::Woken);

    if (GetParam() == Request::Pause) {  // START again: the receiver reads on
        receiver.StartReceiver();
        pty.write(kRmc1 + "\r\n");
        EXPECT_TRUE(serveUntil([&] { return slot.snapshot() == kRmc1; }));
        receiver.StopReceiver();
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, AsleepOnPty, ::testing::Values(Request::Pause, Request::Stop),
                         [](const auto& tested) { return tested.param == Request::Pause ? "Pause" : "Stop"; });

// A port with a writer and nothing written: the receiver sleeps through each second, handing on
// an empty block, instead of polling it.
TEST_F(ReceiverOnPty, AQuietPortIsNotPolled) {
    receiver.StartReceiver();
    const auto start = Steady::now();
    // A pass a second, each with its hand-off at its top: three of them span two seconds at least.
    ASSERT_TRUE(serveUntil([&] { return pump.calls >= 3; }, 30s));
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    EXPECT_LT(watched.reads.load(), 10.0 * seconds);  // polling would read 100 times a second
    receiver.StopReceiver();
}

// STOP while the receiver looks for the rate of a silent receiver (the first rate given up, a
// second one listened to): the search ends at once, not after the rates left (seconds each).
TEST(ReceiverSearchingTheRate, StopEndsTheSearchAtOnce) {
    TestPty pty;
    TempFolder folder;
    TermiosPort port(portEntriesFrom(testing::writePortsSection(folder.path(), 4, pty.slavePath())));
    SystemClock clock;
    testing::WatchedPort watched(port);
    SerialLink link(watched, clock);
    CountingEventPump pump;
    WindowHandOff handOff(pump);
    ReceiverSlot slot;
    std::atomic<bool> gpsRunning{true};
    TMyThread receiver(link, handOff, slot, gpsRunning);
    ASSERT_TRUE(link.OpenCOMPort("com4:"));
    ASSERT_TRUE(link.SetupCOMPort());
    watched.forget();

    receiver.StartReceiver();
    ASSERT_TRUE(serveHandOffsUntil(handOff, [&] { return watched.speedsSet.load() >= 1 && watched.waiting.load(); }, 10s));
    const auto start = Steady::now();
    receiver.StopReceiver();
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(SerialLink::kListenMs / 2));
    EXPECT_TRUE(receiver.hasLeft());
    EXPECT_EQ(watched.speedsSet.load(), 1);
    EXPECT_TRUE(link.lineSpeedToFind());
    EXPECT_FALSE(link.TakeLineSpeedNews().has_value());
}

// --- the hand-off alone, with a plain thread in the receiver's place ---

TEST(HandOff, ServesNothingWhenNothingIsAsked) {
    CountingEventPump pump;
    WindowHandOff handOff(pump);
    EXPECT_FALSE(handOff.pending());
    EXPECT_FALSE(handOff.serve());
    EXPECT_EQ(pump.calls, 0);
}

TEST(HandOff, ARequestIsServedOnceWithOneRoundOfEventsAndWakesTheLoop) {
    CountingEventPump pump;
    WindowHandOff handOff(pump);
    std::atomic<int> wakeUps{0};
    handOff.setWakeUp([&] { ++wakeUps; });
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        handOff.processPendingEvents();
        returned = true;
    });
    while (!handOff.pending()) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(returned.load());
    bool nested = true;
    pump.hook = [&] { nested = handOff.serve(); };  // a second serve from inside the events
    EXPECT_TRUE(handOff.serve());
    asker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(nested);
    EXPECT_EQ(pump.calls, 1);
    EXPECT_EQ(wakeUps.load(), 1);
    EXPECT_FALSE(handOff.serve());
}

TEST(HandOff, AFailureWhileProcessingEventsStillReleasesTheReceiver) {
    CountingEventPump pump;
    pump.hook = [] { throw std::runtime_error("a handler failed"); };
    WindowHandOff handOff(pump);
    std::thread asker([&] { handOff.processPendingEvents(); });
    while (!handOff.pending()) std::this_thread::sleep_for(1ms);
    EXPECT_THROW(handOff.serve(), std::runtime_error);
    asker.join();  // would hang if the request were left unanswered
    EXPECT_FALSE(handOff.pending());
}

}  // namespace
}  // namespace sectavel
