// gpsd as the GPS service: a real gpsd, fed by gpsfake from recorded drives on a free loopback
// port, polled as the monitor tick polls it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/platform/linux/CaptureFixes.h"
#include "tests/platform/linux/GpsFake.h"
#include "input/BlockSink.h"
#include "input/Hdop.h"
#include "platform/linux/GpsdService.h"
#include "program/ProgramSettings.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel {

// Found by the test framework beside GpsReading.
void PrintTo(const GpsReading& r, std::ostream* out) {
    *out << std::setprecision(10) << "{lat " << r.latitude << ", lon " << r.longitude << ", course "
         << r.course.value_or(-1.0) << ", m/s " << r.speed.value_or(-1.0) << ", signal " << r.signal << "}";
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kDrive =
    std::filesystem::path(SECTAVEL_TEST_DATA) / "nmea/drives/excerpt_reno_022524-023924.nmea";

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

std::optional<GpsReading> poll(GpsService& gps) { return gps.ReadGpsPosition(); }

class GpsdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = testing::gpsfakeMissing();
        if (!missing.empty()) GTEST_SKIP() << "gpsd tests need gpsfake and gpsd; not installed: " << missing;
    }

    std::filesystem::path settings() const { return folder.path() / "settings.ini"; }
    void pointAt(int port, const std::string& host = "127.0.0.1") {
        std::ofstream(settings()) << "[settaggi]\nvelmax=130\n[gpsd]\nhost=" << host << "\nport=" << port
                                  << "\n";
    }
    std::unique_ptr<testing::GpsFake> startGpsFake(const std::filesystem::path& capture,
                                                   double secondsPerSentence = 0.01, int port = 0) {
        return std::make_unique<testing::GpsFake>(
            capture, folder.path() / ("gpsfake" + std::to_string(++fakes) + ".out"), secondsPerSentence, port);
    }
    // Polls every `every` until a poll succeeds or the time is up.
    static std::optional<GpsReading> pollUntilFix(GpsService& gps, std::chrono::milliseconds every = 100ms,
                                               Clock::duration limit = 60s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (const auto r = poll(gps)) return r;
            std::this_thread::sleep_for(every);
        }
        return std::nullopt;
    }

    testing::TempFolder folder;
    int fakes = 0;
};

TEST_F(GpsdServiceTest, PollsFollowTheDriveGpsdIsFedWith) {
    const auto fixes = testing::captureFixes(kDrive);
    ASSERT_GT(fixes.size(), 300u);
    std::set<int> figures;
    for (double h : testing::captureHdops(kDrive)) figures.insert(signalFromHdop(h));

    auto fake = startGpsFake(kDrive);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice()) << fake->output();

    std::vector<std::size_t> seen;
    const auto end = Clock::now() + 90s;
    while (seen.size() < 8 && Clock::now() < end) {
        std::this_thread::sleep_for(300ms);
        const auto r = poll(gps);
        if (!r) continue;
        const auto at = testing::findFix(fixes, r->latitude, r->longitude);
        ASSERT_TRUE(at) << "position not in the drive: " << r->latitude << " " << r->longitude;
        const testing::CaptureFix& f = fixes[*at];
        ASSERT_TRUE(r->speed && r->course) << "fix " << *at;
        EXPECT_NEAR(*r->speed / kMetresPerSecondPerKnot, f.knots, 0.01) << "fix " << *at;  // gpsd: m/s, 3 decimals
        EXPECT_NEAR(*r->course, f.track, 0.01) << "fix " << *at;
        // gpsd reports the HDOP of a cycle after its position: polls that come in between on the
        // first cycle know no HDOP yet and give 0 (a slow gpsd may let several of them come).
        if (*at > 0 || r->signal != 0) {
            EXPECT_GT(r->signal, 0);
            EXPECT_TRUE(figures.count(r->signal)) << r->signal;
        }
        if (!seen.empty()) {
            EXPECT_GE(*at, seen.back()) << "a poll went back in the drive";
        }
        if (seen.empty() || *at != seen.back()) seen.push_back(*at);
    }
    EXPECT_GE(seen.size(), 8u) << "too few fixes in 90 s: " << fake->output();
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_FALSE(poll(gps));
}

// A drive recorded from gpsd: with a sink, every sentence gpsd passes on reaches it as one line
// ending in CR LF, the receiver's own sentences as the capture holds them, while the polls go on.
TEST_F(GpsdServiceTest, WithANmeaSinkTheSentencesGpsdPassesOnAreHandedOverAsLines) {
    struct Lines : BlockSink {
        std::string text;
        void blockRead(std::string_view block) override { text.append(block); }
    } sink;
    std::set<std::string> captured;
    {
        std::ifstream in(kDrive);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            captured.insert(line);
        }
    }

    auto fake = startGpsFake(kDrive);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    gps.setNmeaSink(&sink);
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice()) << fake->output();
    const auto end = Clock::now() + 60s;
    int fixes = 0;
    while (fixes < 5 && Clock::now() < end) {
        std::this_thread::sleep_for(200ms);
        if (poll(gps)) ++fixes;
    }
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_GE(fixes, 5) << fake->output();
    ASSERT_FALSE(sink.text.empty()) << "nothing handed to the sink";

    std::istringstream recorded(sink.text);
    int sentences = 0, rmc = 0;
    for (std::string line; std::getline(recorded, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        line.pop_back();
        EXPECT_TRUE(captured.count(line)) << "not a sentence of the capture: " << line;
        ++sentences;
        if (line.rfind("$GPRMC", 0) == 0) ++rmc;
    }
    EXPECT_GE(rmc, 5) << sink.text.substr(0, 400);
    EXPECT_GT(sentences, rmc);
    EXPECT_EQ(sink.text.back(), '\n');
}

TEST_F(GpsdServiceTest, StoppedGpsdLeavesThePreviousFixAndAReopenFindsANewOne) {
    auto fake = startGpsFake(kDrive);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());
    const auto first = pollUntilFix(gps);
    ASSERT_TRUE(first) << fake->output();

    fake->stop();
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(poll(gps)) << "poll " << i;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_FALSE(gps.OpenGpsDevice()) << "nobody listens on the port any more";

    auto again = startGpsFake(kDrive);
    pointAt(again->port(), "localhost");
    ASSERT_TRUE(gps.OpenGpsDevice());
    EXPECT_TRUE(pollUntilFix(gps)) << again->output();
    EXPECT_TRUE(gps.CloseGpsDevice());
}

// A receiver that sends GGA, GSA and RMC but no GSV: gpsd sends no satellite view, and the
// signal comes from the fixes' error estimates, in the band of the capture's own HDOPs. The
// capture's first fix may come before gpsd knows any dilution (its RMC leads the cycle): a poll
// that meets it carries no signal, however many polls a slow gpsd lets meet it.
TEST_F(GpsdServiceTest, WithoutSatelliteViewSentencesTheFixesStillCarryASignal) {
    const auto noGsv = folder.path() / "no-gsv.nmea";
    std::set<int> figures;
    {
        std::ifstream in(kDrive);
        std::ofstream out(noGsv);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("$GPGSV", 0) != 0) out << line << "\n";
        for (double h : testing::captureHdops(kDrive)) figures.insert(signalFromHdop(h));
    }
    const auto drive = testing::captureFixes(kDrive);
    auto fake = startGpsFake(noGsv);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());
    std::set<std::size_t> withSignal;
    const auto end = Clock::now() + 60s;
    while (withSignal.size() < 5 && Clock::now() < end) {
        std::this_thread::sleep_for(300ms);
        const auto r = poll(gps);
        if (!r) continue;
        const auto at = testing::findFix(drive, r->latitude, r->longitude);
        ASSERT_TRUE(at) << "position not in the drive: " << r->latitude << " " << r->longitude;
        if (*at == 0 && r->signal == 0) continue;
        EXPECT_GE(r->signal, 30) << "a usable fix, fix " << *at;
        EXPECT_TRUE(figures.count(r->signal)) << r->signal << ", fix " << *at;
        withSignal.insert(*at);
    }
    EXPECT_EQ(withSignal.size(), 5u) << fake->output();
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST(HdopFromErrorEstimate, GpsdsErrorModelUndone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double eph, epx, epy, hdop;  // hdop NaN: none
    } cases[] = {
        {34.2, nan, nan, 1.8},     // what gpsd 3.22 reports for HDOP 1.8
        {19.0, 99.0, 99.0, 1.0},   // eph wins over the axis errors
        {nan, 11.4, 15.2, 1.0},    // sqrt(11.4^2 + 15.2^2) = 19
        {0.0, 11.4, 15.2, 1.0},    // eph 0 is no estimate
        {nan, nan, 15.2, nan},     // one axis alone is not enough
        {nan, nan, nan, nan},
        {-5.0, nan, nan, nan},
        {std::numeric_limits<double>::infinity(), nan, nan, nan},
    };
    for (const Case& c : cases) {
        const double hdop = hdopFromErrorEstimate(c.eph, c.epx, c.epy);
        if (std::isnan(c.hdop))
            EXPECT_TRUE(std::isnan(hdop)) << c.eph << " " << c.epx << " " << c.epy;
        else
            EXPECT_NEAR(hdop, c.hdop, 1e-9) << c.eph << " " << c.epx << " " << c.epy;
    }
    EXPECT_EQ(signalFromHdop(hdopFromErrorEstimate(nan, nan, nan)), 0);
}

// gpsd dies while the source runs and comes back on the same port: polls fail meanwhile, and the
// service finds it again by itself, without being closed and opened.
TEST_F(GpsdServiceTest, AGpsdThatDiesAndComesBackIsPickedUpAgain) {
    auto fake = startGpsFake(kDrive);
    const int port = fake->port();
    pointAt(port);
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());
    ASSERT_TRUE(pollUntilFix(gps)) << fake->output();

    fake->stop();
    fake.reset();
    const auto down = Clock::now() + 4s;  // over one retry while nobody listens
    while (Clock::now() < down) {
        EXPECT_FALSE(poll(gps));
        std::this_thread::sleep_for(100ms);
    }

    auto again = startGpsFake(kDrive, 0.01, port);
    EXPECT_TRUE(pollUntilFix(gps, 100ms, 30s)) << "gpsd is back: " << again->output();
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST_F(GpsdServiceTest, ClosingRightAfterGpsdWentAwaySucceeds) {
    // The watch is stopped with a write to a connection gpsd has dropped: no poll has seen the
    // loss yet, and the program must survive the write.
    for (int round = 0; round < 2; ++round) {
        auto fake = startGpsFake(kDrive);
        pointAt(fake->port());
        GpsdService gps(gpsdAddressFrom(settings()));
        ASSERT_TRUE(gps.LoadGpsLibrary());
        ASSERT_TRUE(gps.OpenGpsDevice());
        ASSERT_TRUE(pollUntilFix(gps)) << fake->output();
        fake->stop();
        if (round == 0) {
            EXPECT_TRUE(gps.CloseGpsDevice());
            EXPECT_TRUE(gps.CloseGpsDevice());
        }
        // round 1: the service is destroyed with the device open
    }
}

TEST_F(GpsdServiceTest, AFixOlderThanTenSecondsFailsThePoll) {
    // The first 400 lines of the drive: a few seconds of fixes, then the receiver falls silent
    // while gpsd stays up.
    const auto head = folder.path() / "head.nmea";
    testing::writeCaptureHead(kDrive, head, 400);
    auto fake = startGpsFake(head);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());

    // Poll until the position stops changing. A fix counts from the poll that reads it, so the
    // last fix is dated between the start and the end of the poll that first showed it.
    std::optional<GpsReading> last;
    Clock::time_point readFrom{}, readTo{};
    const auto end = Clock::now() + 90s;
    for (;;) {
        const auto before = Clock::now();
        ASSERT_LT(before, end) << "the drive never ended: " << fake->output();
        const auto r = poll(gps);
        const auto after = Clock::now();
        if (r && (!last || r->latitude != last->latitude || r->longitude != last->longitude)) {
            last = r;
            readFrom = before;
            readTo = after;
        } else if (last && after - readTo > 3s) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_LT(Clock::now() - readFrom, 7s) << "the machine is too slow for this test";

    std::this_thread::sleep_until(readFrom + 8s);
    EXPECT_EQ(poll(gps), last) << "a fix at most 8 s old";

    std::this_thread::sleep_until(readTo + 11s);
    EXPECT_FALSE(poll(gps)) << "a fix over 10 s old";
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST_F(GpsdServiceTest, ReportsWithoutAPositionFailThePoll) {
    // A receiver that has not found itself yet: status V, no position, no DOP.
    const auto noFix = folder.path() / "nofix.nmea";
    {
        std::ofstream out(noFix);
        for (int s = 0; s < 60; ++s) {
            char time[16];
            std::snprintf(time, sizeof time, "0800%02d", s);
            out << testing::withChecksum(std::string("$GPRMC,") + time + ",V,,,,,,,050126,,,N") << "\r\n"
                << testing::withChecksum("$GPGSA,A,1,,,,,,,,,,,,,,,") << "\r\n";
        }
    }
    auto fake = startGpsFake(noFix, 0.03);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()));
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
        EXPECT_FALSE(poll(gps));
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST_F(GpsdServiceTest, OpenFailsWhereNoGpsdListens) {
    struct Case {
        std::string host;
        int port;
    } cases[] = {{"127.0.0.1", testing::freeLoopbackPort()},
                 {"localhost", testing::freeLoopbackPort()},
                 {"no-such-host.invalid", 2947}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        pointAt(c.port, c.host);
        GpsdService gps(gpsdAddressFrom(settings()));
        ASSERT_TRUE(gps.LoadGpsLibrary());
        EXPECT_FALSE(gps.OpenGpsDevice());
        EXPECT_FALSE(poll(gps));
        EXPECT_TRUE(gps.CloseGpsDevice()) << "no device open: nothing to close";
        EXPECT_TRUE(gps.CloseGpsDevice());
    }
}

TEST_F(GpsdServiceTest, AMissingLibraryLeavesEveryCallFailingGracefully) {
    pointAt(testing::freeLoopbackPort());
    GpsdService gps(gpsdAddressFrom(settings()), "libgps-not-installed.so.99");
    EXPECT_FALSE(gps.LoadGpsLibrary());
    EXPECT_FALSE(gps.LoadGpsLibrary());
    EXPECT_FALSE(gps.OpenGpsDevice());
    EXPECT_FALSE(poll(gps));
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST_F(GpsdServiceTest, ALibraryWithoutTheEntriesOpensNothing) {
    auto fake = startGpsFake(kDrive);
    pointAt(fake->port());
    GpsdService gps(gpsdAddressFrom(settings()), "libm.so.6");
    EXPECT_TRUE(gps.LoadGpsLibrary());  // it loads ...
    EXPECT_FALSE(gps.OpenGpsDevice());  // ... but has no gps_open
    EXPECT_FALSE(poll(gps));
    EXPECT_TRUE(gps.CloseGpsDevice());
}

TEST_F(GpsdServiceTest, TheBuildsOwnLibraryIsTheDefault) {
    EXPECT_EQ(GpsdService::defaultLibraryName().rfind("libgps.so.", 0), 0u)
        << GpsdService::defaultLibraryName();
    GpsdService gps(gpsdAddressFrom(settings()));
    EXPECT_TRUE(gps.LoadGpsLibrary());
}

}  // namespace
}  // namespace sectavel
