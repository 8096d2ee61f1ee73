// The search for the receiver's rate, over a scripted port on a simulated clock: a receiver that
// talks at one rate gives framing garbage at every other, as a UART does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/SerialLink.h"
#include "tests/input/ScriptedPort.h"
#include "tests/support/NmeaBuilder.h"

namespace sectavel {
namespace {

using testing::Arrival;
using testing::ScriptedPort;
using testing::SimClock;

// One second of a receiver: a GNSS fix from two talkers, each sentence with its checksum.
const std::string kBurst = testing::withChecksum("$GNGGA,080000,4530.000000,N,00910.000000,E,1,08,1.0,120.0,M,,,,") +
                           "\r\n" + testing::rmcSentence(45.5, 9.1667, 90.0, 45.0) + "\r\n" +
                           testing::gsaSentence("1.0") + "\r\n";

// Bursts once a second from `fromMs` for `seconds` seconds.
std::vector<Arrival> oneHertz(std::uint64_t fromMs, int seconds, const std::string& burst = kBurst) {
    std::vector<Arrival> arrivals;
    for (int i = 0; i < seconds; ++i) arrivals.push_back({fromMs + 1000u * static_cast<unsigned>(i), burst});
    return arrivals;
}

std::vector<unsigned> ratesUpTo(unsigned baud) {
    const auto* end = std::find(kReceiverLineSpeeds.begin(), kReceiverLineSpeeds.end(), baud);
    return {kReceiverLineSpeeds.begin(), end + 1};
}

struct Receiver {
    explicit Receiver(std::vector<Arrival> arrivals, std::optional<unsigned> speaksAt) : port(clock, std::move(arrivals)) {
        port.speaksAt = speaksAt;
        port.close();
        EXPECT_TRUE(link.OpenCOMPort("com7:"));
        EXPECT_TRUE(link.SetupCOMPort());
    }
    SimClock clock;
    ScriptedPort port;
    SerialLink link{port, clock};
};

TEST(CheckedSentences, CountsWholeLinesWhoseChecksumHoldsFromTheirLastDollar) {
    EXPECT_EQ(checkedSentences(kBurst), 3);
    EXPECT_EQ(checkedSentences("$GPRMC,1*00\r\n$GPGGA,2*00\r\n"), 0);            // checksums that fail
    EXPECT_EQ(checkedSentences(testing::rmcSentence(45, 9, 0, 0)), 0);           // not ended yet
    EXPECT_EQ(checkedSentences("\x81\xfe$x" + testing::gsaSentence("1.0") + "\n"), 1);  // garbage before it
}

struct RateCase {
    const char* name;
    unsigned baud;
};

class ReceiverAtItsRate : public ::testing::TestWithParam<RateCase> {};

// The rates are tried in their order until the receiver's is met; it stays set, is told once, and
// the bytes heard at it begin the first block.
TEST_P(ReceiverAtItsRate, IsFoundTryingTheUsualRatesInTurn) {
    const unsigned baud = GetParam().baud;
    Receiver r(oneHertz(300, 20), baud);
    const std::uint64_t start = r.clock.tickMs();
    EXPECT_TRUE(r.link.lineSpeedToFind());
    EXPECT_EQ(r.link.FindLineSpeed(), PauseOutcome::Slept);
    const std::uint64_t took = r.clock.tickMs() - start;

    EXPECT_FALSE(r.link.lineSpeedToFind());
    EXPECT_EQ(r.link.lineSpeed(), baud);
    EXPECT_EQ(r.port.speeds, ratesUpTo(baud));
    const std::uint64_t ratesMissed = r.port.speeds.size() - 1;
    EXPECT_GE(took, ratesMissed * SerialLink::kListenMs);
    EXPECT_LE(took, ratesMissed * SerialLink::kListenMs + 1500);  // the next burst, and the one after it
    EXPECT_EQ(r.link.TakeLineSpeedNews(), (LineSpeedNews{baud, true}));
    EXPECT_FALSE(r.link.TakeLineSpeedNews().has_value());

    const std::string first = r.link.ReadCOMBlock();
    EXPECT_EQ(first.rfind(kBurst, 0), 0u) << first;  // a whole burst: it came after the rate was set
}

INSTANTIATE_TEST_SUITE_P(Rates, ReceiverAtItsRate,
                         ::testing::Values(RateCase{"At9600", 9600}, RateCase{"At4800", 4800},
                                           RateCase{"At38400", 38400}, RateCase{"At115200", 115200},
                                           RateCase{"At19200", 19200}, RateCase{"At57600", 57600}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A receiver at the first rate tried (or a port that takes bytes at any rate): the first block is
// the one the link would hand on without the search, at the same moment.
TEST(ReceiverAtTheFirstRate, GetsTheFirstBlockAsIfThereWereNoSearch) {
    for (const std::optional<unsigned> speaksAt : {std::optional<unsigned>(9600), std::optional<unsigned>()}) {
        SCOPED_TRACE(speaksAt ? "a receiver at 9600" : "a port at any rate");
        Receiver searched(oneHertz(450, 5), speaksAt);
        Receiver plain(oneHertz(450, 5), speaksAt);
        searched.link.FindLineSpeed();
        EXPECT_EQ(searched.port.speeds, (std::vector<unsigned>{9600}));
        EXPECT_EQ(searched.link.ReadCOMBlock(), plain.link.ReadCOMBlock());
        EXPECT_EQ(searched.clock.tickMs(), plain.clock.tickMs());
        EXPECT_EQ(searched.link.ReadCOMBlock(), plain.link.ReadCOMBlock());
    }
}

struct UnheardCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::optional<unsigned> speaksAt;
    LineSpeedNews told;  // and the rate the port is left at
};

class ReceiverNotHeardTwice : public ::testing::TestWithParam<UnheardCase> {};

// Where no rate hears two sentences, every rate is tried once and the port goes back to the rate
// that heard one, else to the first; reading then carries on as ever.
TEST_P(ReceiverNotHeardTwice, LeavesThePortAtTheBestRateAndReadingGoesOn) {
    std::vector<Arrival> arrivals = GetParam().arrivals;
    const std::string later = testing::rmcSentence(45.5, 9.2, 80.0, 10.0) + "\r\n";
    arrivals.push_back({30'000, later});
    Receiver r(arrivals, GetParam().speaksAt);
    r.link.FindLineSpeed();
    EXPECT_GE(r.clock.tickMs(), kReceiverLineSpeeds.size() * SerialLink::kListenMs);
    EXPECT_LT(r.clock.tickMs(), kReceiverLineSpeeds.size() * SerialLink::kListenMs + 500);
    EXPECT_EQ(r.port.speeds.size(), kReceiverLineSpeeds.size() + (GetParam().told.baud == 57600 ? 0 : 1));
    EXPECT_EQ(r.port.speeds.back(), GetParam().told.baud);
    EXPECT_EQ(r.link.lineSpeed(), GetParam().told.baud);
    EXPECT_EQ(r.link.TakeLineSpeedNews(), GetParam().told);

    std::string read;
    for (int i = 0; i < 40 && read.find(later) == std::string::npos; ++i) read += r.link.ReadCOMBlock();
    EXPECT_NE(read.find(later), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverNotHeardTwice,
    ::testing::Values(UnheardCase{"SilentEverywhere", {}, std::nullopt, {9600, false}},
                      UnheardCase{"ChecksumsThatFail", oneHertz(100, 15, "$GPRMC,1*00\r\n$GPGGA,2*00\r\n"), 9600,
                                  {9600, false}},
                      // one sentence while 19200 is tried (from 8 s to 10 s), nothing at any other rate
                      UnheardCase{"OneSentenceAt19200", {{9'000, kBurst.substr(0, kBurst.find('\n') + 1)}}, 19200,
                                  {19200, true}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The rate found is where the next search on the same port begins: found at once.
TEST(FoundRate, IsTriedFirstAtTheNextOpenOfTheSamePort) {
    Receiver r(oneHertz(300, 30), 38400);
    r.link.FindLineSpeed();
    ASSERT_EQ(r.link.lineSpeed(), 38400u);
    r.link.CloseCOMPort();
    r.port.speeds.clear();
    ASSERT_TRUE(r.link.OpenCOMPort("com7:"));
    ASSERT_TRUE(r.link.SetupCOMPort());
    EXPECT_EQ(r.port.speeds, (std::vector<unsigned>{38400}));
    const std::uint64_t start = r.clock.tickMs();
    r.link.FindLineSpeed();
    EXPECT_LT(r.clock.tickMs() - start, SerialLink::kListenMs);
    EXPECT_EQ(r.port.speeds, (std::vector<unsigned>{38400}));

    r.link.CloseCOMPort();
    r.port.speeds.clear();
    ASSERT_TRUE(r.link.OpenCOMPort("com3:"));  // another port begins at 9600
    ASSERT_TRUE(r.link.SetupCOMPort());
    EXPECT_EQ(r.port.speeds, (std::vector<unsigned>{9600}));
}

// A rate the user fixed for the port is set, and no search follows.
TEST(FixedRate, IsSetAndNotSearched) {
    Receiver r(oneHertz(300, 10), 4800);
    r.port.fixedSpeed = 19200;
    r.port.speeds.clear();
    ASSERT_TRUE(r.link.SetupCOMPort());
    EXPECT_EQ(r.port.speeds, (std::vector<unsigned>{19200}));
    EXPECT_FALSE(r.link.lineSpeedToFind());
    EXPECT_EQ(r.link.FindLineSpeed(), PauseOutcome::Slept);
    EXPECT_EQ(r.port.speeds, (std::vector<unsigned>{19200}));
    EXPECT_FALSE(r.link.TakeLineSpeedNews().has_value());
}

// A stop request ends the search at its next pause point, the rate still to be found; a pause
// (STOP, then START) begins it again from the first rate of the port set up meanwhile.
TEST(SearchInterrupted, StopsAtOnceOrBeginsAgainAfterAPause) {
    Receiver stopped({}, 4800);
    int pauses = 0;
    const auto stopOnTheThird = [&](unsigned ms) {
        stopped.clock.sleepMs(ms);
        return ++pauses == 3 ? PauseOutcome::Stop : PauseOutcome::Slept;
    };
    EXPECT_EQ(stopped.link.FindLineSpeed(stopOnTheThird), PauseOutcome::Stop);
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(stopped.link.lineSpeedToFind());
    EXPECT_FALSE(stopped.link.TakeLineSpeedNews().has_value());

    Receiver resumed(oneHertz(100, 30), 38400);
    bool paused = false;
    const auto pauseOnceAt4800 = [&](unsigned ms) {
        resumed.clock.sleepMs(ms);
        if (paused || resumed.port.speeds.back() != 4800) return PauseOutcome::Slept;
        paused = true;
        return PauseOutcome::Resumed;
    };
    EXPECT_EQ(resumed.link.FindLineSpeed(pauseOnceAt4800), PauseOutcome::Slept);
    EXPECT_EQ(resumed.port.speeds, (std::vector<unsigned>{9600, 4800, 9600, 4800, 38400}));
    EXPECT_EQ(resumed.link.lineSpeed(), 38400u);
}

}  // namespace
}  // namespace sectavel
