// The power keep-alive: the tick's interval from the power time-outs, holding and releasing the
// backlight as the source and the window come and go, and letting go on a low battery.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/FakeDevices.h"
#include "power/KeepAlive.h"

namespace sectavel {
namespace {

// Positions of the time-outs in the order the platform reports them.
enum TimeoutIndex : std::size_t {
    BattPowerOff,
    ExtPowerOff,
    ScreenPowerOff,
    ACUserIdle,
    ACSystemIdle,
    ACSuspend,
    ACSuspendTimeout,
    BattUserIdle,
    BattSystemIdle,
    BattSuspend,
    BattSuspendTimeout,
    // Stays last: the values count from 0, so this one equals the number of time-outs, 11, and
    // sizes the fake's list.
    TimeoutCount
};

// One row: the time-outs that are set, in seconds, and the interval expected from them, in
// milliseconds.
struct IntervalCase {
    std::string name;
    std::vector<std::pair<TimeoutIndex, std::uint32_t>> set;  // all others 0
    std::uint32_t expectedMs;
};

// A time-out of s seconds gives s * 990 ms, so the tick comes just before it runs out: 30 s gives
// 29'700 ms. Zero means not set and must not win as the shortest. The ceiling is 1000 s, hence
// 990'000 ms for 5000 s or for no time-out at all. The largest 32-bit value would not fit in 32
// bits as milliseconds, and must also end at the ceiling.
TEST(ReadPowerTimeouts, TakesNinetyNinePercentOfTheShortestPositiveTimeout) {
    const std::vector<IntervalCase> cases = {
        {"screen off after 60 s", {{ScreenPowerOff, 60}}, 59'400},
        {"battery system idle shorter", {{ScreenPowerOff, 60}, {BattSystemIdle, 30}}, 29'700},
        {"nothing set", {}, 990'000},
        {"only a time-out above the ceiling", {{BattSuspendTimeout, 5000}}, 990'000},
        {"exactly the ceiling", {{ACSuspend, 1000}}, 990'000},
        {"just under the ceiling", {{ExtPowerOff, 999}}, 989'010},
        {"one second", {{BattPowerOff, 1}, {ACUserIdle, 300}}, 990},
        {"largest value the platform can give", {{ACSystemIdle, 0xFFFF'FFFFu}}, 990'000},
    };
    for (const auto& c : cases) {
        testing::FakePowerServices power;
        power.timeouts.assign(TimeoutCount, 0);
        for (const auto& [index, seconds] : c.set) power.timeouts[index] = seconds;
        EXPECT_EQ(ReadPowerTimeouts(power), c.expectedMs) << c.name;
    }
}

TEST(ReadPowerTimeouts, NoReadableTimeoutsGiveTheCeiling) {
    testing::FakePowerServices power;  // reports an empty list
    EXPECT_EQ(ReadPowerTimeouts(power), 990'000u);
}

// Members are built in the order declared, so keepAlive comes last: it is given power and Timer2.
// The lambda reads GpsRunning at each call, so a test starts or stops the source by setting the
// flag.
class KeepAliveTest : public ::testing::Test {
protected:
    testing::FakePowerServices power;
    Timer Timer2{"Timer2", 59'400};
    bool GpsRunning = false;
    KeepAlive keepAlive{power, Timer2, [this] { return GpsRunning; }};

    // The object's own answer, the platform's state and the timer must agree. After a refused
    // request they don't: the timer runs with nothing held, so that test checks them one by one.
    void expectIdle() {
        EXPECT_FALSE(keepAlive.backlightHeld());
        EXPECT_FALSE(power.held);
        EXPECT_FALSE(Timer2.enabled());
    }
    void expectAwake() {
        EXPECT_TRUE(keepAlive.backlightHeld());
        EXPECT_TRUE(power.held);
        EXPECT_TRUE(Timer2.enabled());
    }
};

TEST_F(KeepAliveTest, ActivatingWithoutASourceHoldsNothing) {
    keepAlive.KeepAwake();
    expectIdle();
    EXPECT_EQ(power.requests, 0);
    EXPECT_EQ(power.idleResets, 0);  // the device keeps its own idle rules
}

// The second call finds the backlight held and asks for nothing more, but still resets the idle
// timer, once per call.
TEST_F(KeepAliveTest, StartingASourceHoldsTheBacklightOnceAndStartsTheTick) {
    GpsRunning = true;
    keepAlive.KeepAwake();
    expectAwake();
    keepAlive.KeepAwake();
    expectAwake();
    EXPECT_EQ(power.requests, 1);
    EXPECT_EQ(power.idleResets, 2);
    EXPECT_EQ(Timer2.interval(), 59'400u);  // the interval is left as start-up set it
}

TEST_F(KeepAliveTest, RefusedBacklightIsHeldAsNoneAndAskedForAgain) {
    GpsRunning = true;
    power.grant = false;
    keepAlive.KeepAwake();
    EXPECT_FALSE(keepAlive.backlightHeld());
    EXPECT_TRUE(Timer2.enabled());  // the idle timer is still kept back on every tick
    EXPECT_EQ(power.idleResets, 1);

    keepAlive.Timer2Timer();
    EXPECT_EQ(power.requests, 2);
    EXPECT_FALSE(keepAlive.backlightHeld());

    power.grant = true;
    keepAlive.Timer2Timer();
    EXPECT_EQ(power.requests, 3);
    expectAwake();

    keepAlive.ReleaseKeepAwake();
    EXPECT_EQ(power.releases, 1);  // only what was granted is given back
}

// The refused request still started the timer, so the release has to stop it although there is no
// backlight to give back.
TEST_F(KeepAliveTest, ReleasingWhileNothingIsHeldReleasesNothing) {
    GpsRunning = true;
    power.grant = false;
    keepAlive.KeepAwake();
    keepAlive.ReleaseKeepAwake();
    EXPECT_EQ(power.releases, 0);
    expectIdle();
}

TEST_F(KeepAliveTest, ReleasingTwiceReleasesOnce) {
    GpsRunning = true;
    keepAlive.KeepAwake();
    keepAlive.ReleaseKeepAwake();
    keepAlive.ReleaseKeepAwake();
    EXPECT_EQ(power.releases, 1);
    expectIdle();
}

TEST_F(KeepAliveTest, SwitchingAwayAndBackWhileASourceRunsReleasesAndReacquires) {
    GpsRunning = true;
    keepAlive.KeepAwake();         // START
    keepAlive.ReleaseKeepAwake();  // another window (the About window too) becomes active
    expectIdle();
    keepAlive.KeepAwake();  // the main window is active again
    expectAwake();
    EXPECT_EQ(power.requests, 2);
    EXPECT_EQ(power.releases, 1);

    // The source stops before the release, which must work without one. The request count then
    // stays at 2.
    GpsRunning = false;  // STOP
    keepAlive.ReleaseKeepAwake();
    keepAlive.KeepAwake();  // coming back with no source acquires nothing
    expectIdle();
    EXPECT_EQ(power.requests, 2);
}

// What one tick meets and what it must leave behind. An empty status stands for a failed reading.
struct TickCase {
    std::string name;
    std::optional<PowerStatus> status;
    bool sourceRunning;
    bool staysAwake;
    int idleResets;  // by the tick alone
};

// The tick lets go below 25 % on battery: 25 stays, 24 goes. An unknown percentage (255) or a
// failed reading does not count as low. A tick resets the idle timer once, and a second time where
// it goes on to keep awake with a source running. A stopped source gets the single reset but keeps
// the backlight, since giving it back is left to ReleaseKeepAwake.
TEST_F(KeepAliveTest, TickKeepsAwakeOrLetsGoByBatteryAndLine) {
    const std::vector<TickCase> cases = {
        {"20 % on battery", PowerStatus{20, false}, true, false, 1},
        {"20 % on external power", PowerStatus{20, true}, true, true, 2},
        {"no percentage known, on battery", PowerStatus{255, false}, true, true, 2},
        {"exactly 25 % on battery", PowerStatus{25, false}, true, true, 2},
        {"24 % on battery", PowerStatus{24, false}, true, false, 1},
        {"empty battery on battery", PowerStatus{0, false}, true, false, 1},
        {"full on battery", PowerStatus{100, false}, true, true, 2},
        {"reading failed", std::nullopt, true, true, 1},
        {"source stopped under the tick", PowerStatus{100, true}, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh objects for each row, so the counters start at zero; the fixture's own are not
        // used here.
        testing::FakePowerServices fake;
        Timer timer{"Timer2", 1000};
        bool running = true;
        KeepAlive alive{fake, timer, [&running] { return running; }};
        alive.KeepAwake();
        // Changed after KeepAwake, so that each row starts with the backlight held and the timer
        // running.
        running = c.sourceRunning;
        fake.status = c.status;
        // KeepAwake has already reset the idle timer once; the difference leaves the tick's share.
        const int resetsBefore = fake.idleResets;

        alive.Timer2Timer();

        EXPECT_EQ(alive.backlightHeld(), c.staysAwake);
        EXPECT_EQ(timer.enabled(), c.staysAwake);
        EXPECT_EQ(fake.releases, c.staysAwake ? 0 : 1);
        // The one request is KeepAwake's: a tick that finds the backlight held does not ask again.
        EXPECT_EQ(fake.requests, 1);
        EXPECT_EQ(fake.idleResets - resetsBefore, c.idleResets);
    }
}

// Letting go also stops the timer, so no later tick can see the battery recover.
TEST_F(KeepAliveTest, AfterALowBatteryReleaseOnlyActivationRearms) {
    GpsRunning = true;
    keepAlive.KeepAwake();
    power.status = PowerStatus{10, false};
    keepAlive.Timer2Timer();
    expectIdle();

    power.status = PowerStatus{100, true};  // plugged in: the stopped tick cannot notice
    keepAlive.KeepAwake();                  // the window is activated again
    expectAwake();
    EXPECT_EQ(power.requests, 2);
}

// An empty callback must be checked for before it is called. The tick, called by hand here, still
// resets the idle timer once.
TEST(KeepAliveWithoutFlag, AMissingSourceFlagReadsAsNoSource) {
    testing::FakePowerServices power;
    Timer timer{"Timer2", 1000};
    KeepAlive alive{power, timer, {}};
    alive.KeepAwake();
    alive.Timer2Timer();
    EXPECT_EQ(power.requests, 0);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(power.idleResets, 1);
}

}  // namespace
}  // namespace sectavel
