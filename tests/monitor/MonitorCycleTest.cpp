// The monitor pass on a simulated clock, fed with receiver blocks as a receiver sends them.

#include "monitor/MonitorCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "geo/Geodesic.h"
#include "monitor/SpeedLimit.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/NmeaBuilder.h"

namespace sectavel {
namespace {

using testing::fixBlock;

// Settings and seams as the window would offer them.
class FakeHost : public MonitorHost {
public:
    bool mph = false, english = true, autoSearch = false, alarm = true;
    std::string limit = "130";
    std::string block;
    std::optional<GpsReading> driverFix;  // what the GPS service answers; nullopt = no answer
    PassageResult passage = kNoPassage;  // what the next gantry search reports
    double nextGantryKm = 2.1;
    int entered = 0, left = 0;

    bool mphOn() const override { return mph; }
    bool englishOn() const override { return english; }
    bool autoSearchOn() const override { return autoSearch; }
    bool alarmOn() const override { return alarm; }
    std::string speedLimitText() const override { return limit; }
    // A block counts as new when its text changed or it was handed over: the same text left in
    // place is the receiver handing nothing new.
    ReceiverBlock newestBlock() override {
        if (block != lastBlock_ || handedOver_) {
            lastBlock_ = block;
            handedOver_ = false;
            ++serial_;
        }
        return {block, serial_};
    }
    void handOver(const std::string& text) {
        block = text;
        handedOver_ = true;
    }
    std::optional<GpsReading> gpsReading() override { return driverFix; }
    PassageResult findPassedGantry() override { return std::exchange(passage, kNoPassage); }
    double distanceToNextGantry() override { return nextGantryKm; }
    void enterSection() override { ++entered; }
    void leaveSection() override { ++left; }
    std::optional<GantryLine> matchedGantryLine() override { return std::nullopt; }
    void sectionEndAhead() override {}
    void sectionEndPassed() override {}
    void sectionStartAhead() override {}
    void sectionStartPassed() override {}
    void sectionNotTimed(bool wasStart) override { notTimed.push_back(wasStart); }
    bool sectionEndOutOfReach() override { return endOutOfReach; }
    std::vector<bool> notTimed;
    bool endOutOfReach = false;
    std::string startFields(double, double, double) override { return "start"; }
    void receiverLost(bool lost) override { lostTold.push_back(lost); }
    std::vector<bool> lostTold;  // each change, as told

private:
    std::string lastBlock_;
    bool handedOver_ = false;
    std::uint64_t serial_ = 0;
};

// Degrees of latitude per metre near 44.5 N, from the routine under test's own ellipsoid.
double degreesPerMetre() {
    static const double k = 0.01 / (distanza(11.0, 44.5, 11.0, 44.51) * 1000.0);
    return k;
}

class MonitorCycleTest : public ::testing::Test {
protected:
    testing::SimClock clock;
    testing::CountingEventPump pump;
    testing::RecordingSoundPlayer sound;
    testing::FakeDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, "/opt/sectavel"};
    Label Label1{"Label1", "", kWhite}, attvel{"attvel"}, sugg2km{"sugg2km"}, sugg2min{"sugg2min"};
    Picture Image1{"Image1"};
    ProgressBar signal{"signal", 0, 50};
    MonitorState st;
    FakeHost host;
    MonitorCycle cycle{st, MonitorElements{Label1, attvel, sugg2km, sugg2min, Image1, signal}, host, platform};

    double lat = 44.5, lon = 11.0;

    void SetUp() override {
        // As START leaves it.
        st.RadarFrame = 1;
        st.MonitoringActive = !host.autoSearch;
        clock.setSleepAdvances(false);
    }
    void startWithAutoSearch() {
        host.autoSearch = true;
        st.MonitoringActive = false;
    }

    // One second passes, the receiver hands over a fix, the timer fires.
    void tick(double speedKmh, double metres, const std::string& hdop = "1.0", double course = 0.0) {
        clock.advanceMs(1000);
        lat += metres * degreesPerMetre();
        host.block = fixBlock(lat, lon, speedKmh, course, hdop);
        cycle.monitorTick();
    }
    void drive(int seconds, double speedKmh) {
        for (int i = 0; i < seconds; ++i) tick(speedKmh, speedKmh / 3.6);
    }
    void noFix() {
        clock.advanceMs(1000);
        host.handOver(testing::rmcSentence(0.0, 0.0, 0.0, 0.0, "V"));  // a block without a position
        cycle.monitorTick();
    }
};

TEST_F(MonitorCycleTest, FirstUsableFixOnlyBecomesTheProbe) {
    tick(90, 25);
    EXPECT_FALSE(st.Tracking);
    EXPECT_NEAR(st.ProbeLat, lat, 1e-6);
    EXPECT_EQ(Label1.text(), "");
}

TEST_F(MonitorCycleTest, AgreeingSegmentWithLockValidates) {
    tick(90, 25);
    tick(90, 25);  // 25 m in 1 s is 90 km/h, the fix says 90
    EXPECT_TRUE(st.Tracking);
    EXPECT_EQ(Label1.text(), "0");
    EXPECT_EQ(st.TotalDistance, 0.0);
}

TEST_F(MonitorCycleTest, WeakLockNeverValidatesAndTheProbeMoves) {
    tick(90, 25, "5.0");  // HDOP 5 gives signal 30: usable, but no lock
    for (int i = 0; i < 5; ++i) {
        tick(90, 25, "5.0");
        EXPECT_FALSE(st.Tracking);
        EXPECT_NEAR(st.ProbeLat, lat, 1e-6);
    }
}

TEST_F(MonitorCycleTest, DisagreeingSpeedDoesNotValidate) {
    tick(90, 25);
    tick(140, 25);  // the fix claims 140 where the segment says 90
    EXPECT_FALSE(st.Tracking);
}

TEST_F(MonitorCycleTest, OnlySpeedsStrictlyBetween2And370CountAsMoving) {
    // Fixes from the GPS service carry the speed as given, in m/s.
    st.UseGpsDriver = true;
    struct Case {
        double speed;
        bool validates;
    } cases[] = {{2.0, false}, {2.01, true}, {-90.0, false}, {369.9, true}, {370.0, false}};
    for (const Case& c : cases) {
        st = MonitorState{};
        st.UseGpsDriver = true;
        for (int i = 0; i < 3; ++i) {
            clock.advanceMs(1000);
            lat += c.speed / 3.6 * degreesPerMetre();
            host.driverFix = GpsReading{lat, lon, 0.0, c.speed / 3.6, 50};
            cycle.monitorTick();
        }
        EXPECT_EQ(st.Tracking, c.validates) << c.speed;
    }
}

TEST_F(MonitorCycleTest, AverageOverAConstantDrive) {
    drive(2, 90);  // probe, then validation and the first anchor in the same pass
    ASSERT_FALSE(isUnset(st.AnchorLat, st.AnchorLon));
    EXPECT_EQ(st.PendingRecord, "start");
    drive(60, 90);
    EXPECT_EQ(Label1.text(), "90");
    EXPECT_NEAR(st.TotalDistance, 1.5, 0.03);
    EXPECT_EQ(attvel.text(), "90");
}

TEST_F(MonitorCycleTest, DistanceIsAddedOnEveryThirdMovingSample) {
    drive(2, 90);
    const double anchor = st.AnchorLat;
    drive(2, 90);
    EXPECT_EQ(st.AnchorLat, anchor);
    EXPECT_EQ(st.SampleCount, 2);
    drive(1, 90);
    EXPECT_NE(st.AnchorLat, anchor);
    EXPECT_EQ(st.SampleCount, 0);
    EXPECT_NEAR(st.TotalDistance, 0.075, 0.002);  // the straight line from the anchor
}

// The receiver hands nothing new (a pulled cable, a dead receiver): its last block is no news.
// For two passes the old fix stands and takes no sample; once the block is 3 s old the pass has
// no fix, and the display greys at once: grey light and digits, an empty signal bar, no current
// speed ("-", not a 0 the car is not doing); the window is told once, and once when it is back.
TEST_F(MonitorCycleTest, SilentReceiverTakesNoSampleAndShowsNoFixAfterThreeSeconds) {
    for (const bool autoSearch : {false, true}) {
        SCOPED_TRACE(autoSearch ? "automatic search" : "no automatic search");
        st = MonitorState{};
        host.lostTold.clear();
        st.RadarFrame = 1;
        host.autoSearch = autoSearch;
        st.MonitoringActive = !autoSearch;
        Label1.setColor(kWhite);
        drive(8, 90);  // the eighth pass accumulates: the anchor is the last fix
        const double total = st.TotalDistance;
        const int samples = st.SampleCount;
        ASSERT_EQ(Image1.imageName().rfind(autoSearch ? "radar_88_88 " : "ledVerde", 0), 0u) << Image1.imageName();
        for (int i = 1; i <= 2; ++i) {
            clock.advanceMs(1000);
            cycle.monitorTick();  // the receiver handed nothing new
            EXPECT_EQ(st.StaleTicks, i);
            EXPECT_EQ(signal.position(), 50);
            EXPECT_EQ(attvel.text(), "90");
        }
        EXPECT_EQ(Label1.color(), kWhite);
        for (int i = 3; i <= 12; ++i) {
            clock.advanceMs(1000);
            cycle.monitorTick();
            EXPECT_EQ(st.StaleTicks, 10) << i;
            EXPECT_EQ(signal.position(), 0) << i;
            EXPECT_EQ(Image1.imageName(), autoSearch ? "radar_88_88_grey" : "ledGrigio") << i;
            EXPECT_EQ(attvel.text(), "-") << i;
        }
        EXPECT_EQ(host.lostTold, std::vector<bool>{true});
        EXPECT_EQ(st.TotalDistance, total);
        EXPECT_EQ(st.SampleCount, samples);
        EXPECT_EQ(Label1.color(), kGrey);
        EXPECT_EQ(sugg2km.text(), "");
        EXPECT_TRUE(st.Tracking);  // as after any loss of fixes

        // The receiver speaks again: the next pass has its fix.
        tick(90, 25.0 * 11);
        EXPECT_EQ(st.NoFixCount, 0);
        EXPECT_EQ(signal.position(), 50);
        EXPECT_EQ(attvel.text(), "90");
        EXPECT_EQ((host.lostTold), (std::vector<bool>{true, false}));
    }
}

TEST_F(MonitorCycleTest, ImplausibleSegmentIsDroppedAndMeasuredAcross) {
    drive(6, 90);
    const double anchor = st.AnchorLat;
    tick(90, 400);  // 425 m from the anchor in two seconds: 765 km/h
    EXPECT_EQ(st.AnchorLat, anchor);
    EXPECT_EQ(st.StaleTicks, 1);
    drive(3, 90);
    EXPECT_NE(st.AnchorLat, anchor);
}

TEST_F(MonitorCycleTest, FiveBadPassesGreyTheDisplay) {
    drive(6, 90);
    for (int i = 0; i < 4; ++i) noFix();
    EXPECT_EQ(Label1.color(), kWhite);
    EXPECT_EQ(st.NoFixCount, 4);
    noFix();
    EXPECT_EQ(Label1.color(), kGrey);
    EXPECT_EQ(st.StaleTicks, 10);
    EXPECT_EQ(Image1.imageName(), "ledGrigio");
    EXPECT_TRUE(st.Tracking);  // a loss of fixes never drops the validation
}

TEST_F(MonitorCycleTest, UnsetPositionIsUnusable) {
    struct Case {
        double lat, lon;
        bool usable;
    } cases[] = {{0.4, 0.3, false}, {0.5, 0.3, true}, {-0.4, 0.49, false}, {0.0, -0.5, false}, {0.0, -0.51, true}};
    for (const Case& c : cases) {
        MonitorState fresh;
        st = fresh;
        st.RadarFrame = 1;
        host.block = fixBlock(c.lat, c.lon, 90, 0);
        cycle.monitorTick();
        EXPECT_EQ(st.NoFixCount == 0, c.usable) << c.lat << "," << c.lon;
    }
}

TEST_F(MonitorCycleTest, GpsServiceWithoutAnswerHalvesTheSignal) {
    st.UseGpsDriver = true;
    st.Fix.signal = 20;
    st.Fix.latitude = 44.5;
    st.Fix.longitude = 11.0;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        cycle.monitorTick();
        seen.push_back(st.Fix.signal);
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 5, 3, 2, 1, 1}));
}

TEST_F(MonitorCycleTest, SignalBarShowsFourFifthsStandingStill) {
    host.block = fixBlock(44.5, 11.0, 1.5, 0, "3.0");  // signal 40
    cycle.monitorTick();
    EXPECT_EQ(signal.position(), 32);
    tick(3.0, 1, "3.0");
    EXPECT_EQ(signal.position(), 40);
}

TEST_F(MonitorCycleTest, RadarTurnsWhileSearchingAndGreysWithoutFixes) {
    startWithAutoSearch();
    tick(90, 25);  // the probe: the pass ends before the indicators
    std::vector<std::string> frames;
    for (int i = 0; i < 10; ++i) {
        tick(90, 25);
        frames.push_back(Image1.imageName());
    }
    EXPECT_EQ(frames.front(), "radar_88_88 1");
    EXPECT_EQ(frames[8], "radar_88_88 9");
    EXPECT_EQ(frames[9], "radar_88_88 1");
    for (int i = 0; i < 5; ++i) noFix();
    EXPECT_EQ(Image1.imageName(), "radar_88_88_grey");
}

TEST_F(MonitorCycleTest, GantryPassagesReachTheSectionEvents) {
    startWithAutoSearch();
    drive(6, 90);
    host.passage = kStartGantry;
    drive(1, 90);
    EXPECT_EQ(host.entered, 1);
    host.passage = kEndGantry;
    drive(1, 90);
    EXPECT_EQ(host.left, 1);
    host.autoSearch = false;
    host.passage = kStartGantry;
    drive(1, 90);
    EXPECT_EQ(host.entered, 1);  // no search without automatic search
}

TEST_F(MonitorCycleTest, MphConvertsSegmentAndAverage) {
    host.mph = true;
    // 25 m/s is 90 km/h = 56 mph; the fix speed arrives in mph too.
    for (int i = 0; i < 30; ++i) {
        clock.advanceMs(1000);
        lat += 25.0 * degreesPerMetre();
        host.block = fixBlock(lat, lon, 90, 0);
        cycle.monitorTick();
    }
    EXPECT_TRUE(st.Tracking);
    EXPECT_EQ(Label1.text(), "56");
    EXPECT_EQ(attvel.text(), "56");
}

// The local clock goes an hour forward or back in the middle of a section (summer time begins or
// ends, or the system time is set): the time driven is what the monotonic tick says, so the
// average, the red light and its single alarm stay as they were.
TEST_F(MonitorCycleTest, ClockChangeInASectionMovesNeitherTheAverageNorTheAlarm) {
    for (const std::int64_t shiftMs : {3'600'000LL, -3'600'000LL, 0LL}) {
        SCOPED_TRACE(shiftMs);
        st = MonitorState{};
        st.RadarFrame = 1;
        st.MonitoringActive = true;
        Label1.setText("");
        sound.played.clear();
        drive(40, 140);
        ASSERT_EQ(Label1.text(), "140");
        ASSERT_EQ(Image1.imageName(), "ledRosso");
        const double startTime = st.StartTime;
        clock.shiftLocalMs(shiftMs);
        std::vector<std::string> averages;
        for (int i = 0; i < 40; ++i) {
            drive(1, 140);
            averages.push_back(Label1.text());
        }
        EXPECT_EQ(averages, std::vector<std::string>(40, "140"));
        EXPECT_EQ(Image1.imageName(), "ledRosso");
        EXPECT_EQ(sound.played.size(), 1u);  // the one alarm when the light turned red
        EXPECT_EQ(st.StartTime, startTime);  // the local start time as it was read
        EXPECT_NEAR(st.LastSampleTime, clock.now(), 3.0 / 86400.0);  // the local time as read now
        clock.shiftLocalMs(-shiftMs);
    }
}

// Two minutes in a tunnel at 130 km/h: no usable fix, then the first fix out of it. Where the
// road bends inside, the straight line from the last fix before the tunnel is far shorter than
// the road; the fix speeds before and after tell how far the car went. On a straight the two
// agree and nothing changes; where the speeds say less than the straight line, the line stands.
TEST_F(MonitorCycleTest, DistanceAcrossAGapIsWhatTheSpeedsSayWhenTheChordIsShorter) {
    constexpr double kmh = 130.0;
    const double road = kmh / 3.6 * 121.0;  // metres driven from the last fix to the first after
    struct Case {
        const char* name;
        double chordMetres;  // straight line across the tunnel
        double speedAfter;   // fix speed out of the tunnel
        double addedMetres;  // what the gap adds to the distance
    } cases[] = {{"straight", road, kmh, road},
                 {"S-bends", 0.8 * road, kmh, road},
                 {"speeds say less than the chord", road, 70.0, road}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st = MonitorState{};
        st.RadarFrame = 1;
        st.MonitoringActive = true;
        drive(62, kmh);  // the 62nd pass accumulates: the anchor is the last fix before the tunnel
        ASSERT_EQ(st.SampleCount, 0);
        const double before = st.TotalDistance;
        for (int i = 0; i < 120; ++i) noFix();
        tick(c.speedAfter, c.chordMetres);
        drive(1, c.speedAfter);
        drive(1, c.speedAfter);  // the third sample out of the tunnel accumulates across it
        ASSERT_EQ(st.SampleCount, 0);
        const double afterMetres = 2.0 * c.speedAfter / 3.6;
        EXPECT_NEAR((st.TotalDistance - before) * 1000.0, c.addedMetres + afterMetres, 15.0);
        if (c.speedAfter == kmh) {
            EXPECT_EQ(Label1.text(), "130");
        }
    }
}

// Speeding up evenly from 60 to 130 km/h over a minute: between fixes the distance is the
// trapezoid of the fix speeds, which is exact for an even acceleration; the speed of either end
// alone would be some 10 m off over the minute.
TEST_F(MonitorCycleTest, DistanceWhileAcceleratingIsTheTrapezoidOfTheSpeeds) {
    drive(2, 60.0);  // probe, then validation and the first anchor
    const double start = st.TotalDistance;
    double driven = 0.0, kmh = 60.0;
    for (int i = 0; i < 60; ++i) {
        const double next = kmh + 70.0 / 60.0;
        const double metres = (kmh + next) / 2.0 / 3.6;
        driven += metres;
        tick(next, metres);
        kmh = next;
    }
    ASSERT_EQ(st.SampleCount, 0);  // the 60th sample has just accumulated
    EXPECT_NEAR((st.TotalDistance - start) * 1000.0, driven, 1.0);
}

// A street canyon or a cheap receiver: every fix lies some 25 m off the road (independent errors
// along and across it) while the receiver claims an HDOP of 1. The car drives 3 km at a steady
// 127 km/h with a limit of 130. Each error across the road lengthens a chord; straight chords
// alone would show about 134 and fine the driver. The fix speeds' distance, which position
// noise does not touch, is what is added. Several seeds; the figures are printed.
TEST_F(MonitorCycleTest, PositionNoiseDoesNotLengthenTheDistance) {
    constexpr double kmh = 127.0, noiseMetres = 25.0;
    const double metresPerDegreeLon = 1.0 / degreesPerMetre() * std::cos(44.5 * std::numbers::pi / 180.0);
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Box-Muller on the generator's own words, the same on every library.
        auto gauss = [&random] {
            const double u1 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
            const double u2 = (static_cast<double>(random()) + 0.5) / 4294967296.0;
            return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
        };
        st = MonitorState{};
        st.RadarFrame = 1;
        st.MonitoringActive = true;
        Label1.setText("");
        Image1.load("");
        double trueLat = lat;
        const int seconds = static_cast<int>(3000.0 / (kmh / 3.6));
        for (int i = 0; i < seconds; ++i) {
            clock.advanceMs(1000);
            trueLat += kmh / 3.6 * degreesPerMetre();
            const double north = noiseMetres * gauss(), east = noiseMetres * gauss();
            host.block = fixBlock(trueLat + north * degreesPerMetre(), lon + east / metresPerDegreeLon, kmh, 0.0);
            cycle.monitorTick();
        }
        const int average = std::stoi(Label1.text());
        std::printf("seed %u: %d km/h over %.0f m (true 127)\n", seed, average, st.TotalDistance * 1000.0);
        EXPECT_NEAR(average, kmh, 1.0);
        EXPECT_NE(Image1.imageName(), "ledRosso");
        EXPECT_TRUE(sound.played.empty());  // no alarm
        sound.played.clear();
    }
}

TEST_F(MonitorCycleTest, SegmentSpeedBounds) {
    EXPECT_EQ(segmentSpeed(1.5, 60, false), 90);
    EXPECT_EQ(segmentSpeed(0.75, 60, false), 45);
    EXPECT_EQ(segmentSpeed(0.025, 1, true), 56);  // 90 km/h -> 55.8 mph
}

// The over-speed light and its alarm: at most two alarms per spell above the limit.
class SpeedLedTest : public MonitorCycleTest {
protected:
    void showAverage(const std::string& average) {
        Label1.setText(average);
        st.StaleTicks = 0;
        cycle.indicators().updateSpeedLed();
    }
    void SetUp() override {
        MonitorCycleTest::SetUp();
        st.Tracking = true;
        st.MonitoringActive = true;
    }
    std::size_t alarms() const { return sound.played.size(); }
};

TEST_F(SpeedLedTest, RedOnceWithOneAlarmThenGreenResets) {
    showAverage("131");
    EXPECT_EQ(Image1.imageName(), "ledRosso");
    EXPECT_EQ(alarms(), 1u);
    EXPECT_EQ(sound.played[0], std::filesystem::path("/opt/sectavel/sounds/alarm.wav"));
    showAverage("135");
    EXPECT_EQ(alarms(), 1u);
    showAverage("130");  // 130 is not above 130
    EXPECT_EQ(Image1.imageName(), "ledVerde");
    EXPECT_EQ(st.AlarmCount, 0);
}

TEST_F(SpeedLedTest, GreyBetweenRedsCountsOnToTwoAlarms) {
    showAverage("131");
    cycle.indicators().showNoFix();
    showAverage("131");
    EXPECT_EQ(alarms(), 2u);
    cycle.indicators().showNoFix();
    showAverage("131");
    EXPECT_EQ(alarms(), 2u);
    EXPECT_EQ(Image1.imageName(), "ledRosso");
}

TEST_F(SpeedLedTest, AlarmOffTurnsRedSilently) {
    host.alarm = false;
    showAverage("140");
    EXPECT_EQ(Image1.imageName(), "ledRosso");
    EXPECT_EQ(alarms(), 0u);
    EXPECT_EQ(st.AlarmCount, 0);
}

TEST_F(SpeedLedTest, ZeroAverageLeavesThePictureAlone) {
    Image1.load("radar_88_88 4");
    showAverage("0");
    EXPECT_EQ(Image1.imageName(), "radar_88_88 4");
}

TEST_F(SpeedLedTest, LimitThatIsNotAWholeNumberEndsThePass) {
    host.limit = "1a0";
    Label1.setText("131");
    EXPECT_THROW(cycle.indicators().updateSpeedLed(), SpeedLimitError);
    EXPECT_EQ(alarms(), 0u);
}

TEST_F(MonitorCycleTest, LimitErrorEndsThePassAfterTheAverageIsShown) {
    startWithAutoSearch();  // no section: the light does not need the limit, the advice does
    drive(8, 90);
    host.limit = "";
    host.nextGantryKm = 1.46;
    // The pass that accumulates shows the average and the distance, then needs the limit.
    bool thrown = false;
    for (int i = 0; i < 3 && !thrown; ++i) {
        clock.advanceMs(1000);
        lat += 25.0 * degreesPerMetre();
        host.block = fixBlock(lat, lon, 90, 0);
        try {
            cycle.monitorTick();
        } catch (const SpeedLimitError&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(sugg2min.text(), "1.5");
}

}  // namespace
}  // namespace sectavel
