// The block rule of the serial link on a scripted port and a simulated clock: exact times.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/SerialLink.h"
#include "tests/input/ScriptedPort.h"

namespace sectavel {
namespace {

using testing::Arrival;
using testing::ScriptedPort;
using testing::SimClock;

struct Block {
    std::string text;
    std::uint64_t endMs;  // when ReadCOMBlock returned, from the start of the script
    bool operator==(const Block&) const = default;
};

void PrintTo(const Block& b, std::ostream* os) {
    *os << "{\"" << ::testing::PrintToString(b.text) << "\" at " << b.endMs << " ms}";
}

struct BlockCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::optional<std::uint64_t> failReadAtMs, vanishAtMs;
    std::vector<Block> blocks;  // read in turn
};

// Eight lines 100 ms apart from `at`: one burst of a 1 Hz receiver.
std::vector<Arrival> burst(std::uint64_t at, char tag) {
    std::vector<Arrival> lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back({at + 100u * static_cast<unsigned>(i), std::string("$GP") + tag + std::to_string(i) + "\r\n"});
    return lines;
}

std::string burstText(char tag) {
    std::string text;
    for (const auto& a : burst(0, tag)) text += a.bytes;
    return text;
}

std::vector<Arrival> joined(std::vector<std::vector<Arrival>> parts) {
    std::vector<Arrival> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each case runs with the tick counter far from and just before its 32-bit wrap-around.
class BlockRule : public ::testing::TestWithParam<std::tuple<BlockCase, std::uint64_t>> {};

TEST_P(BlockRule, EndsBlocksAsTheRuleSays) {
    const auto& [c, startTick] = GetParam();
    SimClock clock;
    clock.advanceMs(startTick);
    ScriptedPort port(clock, c.arrivals);
    port.failReadAtMs = c.failReadAtMs;
    port.vanishAtMs = c.vanishAtMs;
    SerialLink link(port, clock);

    std::vector<Block> got;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        std::string text = link.ReadCOMBlock();
        got.push_back({std::move(text), port.now()});
    }
    EXPECT_EQ(got, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRule,
    ::testing::Combine(
        ::testing::Values(
            BlockCase{"NothingSentGivesAnEmptyBlockEachSecond", {}, {}, {}, {{"", 1000}, {"", 2000}}},
            // Bursts 1.5 s apart: each is one block, handed on 1000 ms after its first byte.
            BlockCase{"BurstsWithLongGapsGiveOneBlockEach",
                      {{0, "L1\r\n"}, {100, "L2\r\n"}, {200, "L3\r\n"}, {1700, "L4\r\n"}, {1800, "L5\r\n"}},
                      {},
                      {},
                      {{"L1\r\nL2\r\nL3\r\n", 1000}, {"L4\r\nL5\r\n", 2700}, {"", 3700}}},
            // A 1 Hz receiver leaves 300 ms of silence: the silence alone would never end a block.
            BlockCase{"OneHertzBurstsGiveOneBlockAfterAnother",
                      joined({burst(0, 'A'), burst(1000, 'B'), burst(2000, 'C')}),
                      {},
                      {},
                      {{burstText('A'), 1000}, {burstText('B'), 2000}, {burstText('C'), 3000}}},
            // Bytes less than 1000 ms apart keep a block without a line end open.
            BlockCase{"APartialLineKeepsGatheringWhileBytesCome",
                      {{0, "abc"}, {900, "def"}, {1800, "\r\n"}},
                      {},
                      {},
                      {{"abcdef\r\n", 1810}}},
            BlockCase{"SilenceEndsABlockEvenInMidLine", {{0, "abc"}}, {}, {}, {{"abc", 1000}, {"", 2000}}},
            // The bytes after the last line end begin the next block: nothing lost, nothing twice.
            BlockCase{"TheCutCarriesAHalfLineIntoTheNextBlock",
                      {{0, "AAAA\r\n"}, {985, "BB"}, {1005, "BB\r\n"}},
                      {},
                      {},
                      {{"AAAA\r\n", 1000}, {"BBBB\r\n", 2000}, {"", 3000}}},
            BlockCase{"AFailedReadEndsTheBlockWithWhatItHolds",
                      {{0, "L1\r\n"}, {100, "abc"}, {400, "lost\r\n"}},
                      300,
                      {},
                      {{"L1\r\nabc", 300}, {"", 300}}},
            // A Bluetooth link that drops: the block ends at once, later ones are empty at once.
            BlockCase{"AVanishedPortEndsTheBlockAtOnce",
                      {{0, "L1\r\n"}, {100, "abc"}},
                      {},
                      300,
                      {{"L1\r\nabc", 300}, {"", 300}, {"", 300}}},
            BlockCase{"AVanishedPortStillHandsOnTheCarry",
                      {{0, "AAAA\r\n"}, {985, "BB"}},
                      {},
                      1005,
                      {{"AAAA\r\n", 1000}, {"BB", 1010}, {"", 1010}}},
            // A receiver that ends its lines with CR alone.
            BlockCase{"CarriageReturnsEndLinesWhenThereIsNoLineFeed",
                      {{0, "A1\r"}, {100, "A2\r"}, {990, "B"}, {1010, "1\r"}},
                      {},
                      {},
                      {{"A1\rA2\r", 1000}, {"B1\r", 2000}}}),
        ::testing::Values(std::uint64_t{0}, std::uint64_t{0xFFFFFFFFu} - 500u)),
    [](const auto& tested) {
        return std::string(std::get<0>(tested.param).name) + (std::get<1>(tested.param) == 0 ? "" : "_AcrossTheTickWrap");
    });

// A stream that never pauses: blocks stop at 4096 bytes, cut after a line end.
TEST(BlockRuleSize, AStreamWithoutPausesIsCutAt4KiBAfterALineEnd) {
    SimClock clock;
    std::string stream;
    std::vector<Arrival> arrivals;
    for (std::uint64_t t = 0; t < 3000; t += 10) {
        std::string chunk;
        for (int i = 0; i < 2; ++i) {
            const std::string body = "$GPTXT," + std::to_string(t) + "," + std::to_string(i) + ",";
            chunk += body + std::string(38 - body.size(), 'x') + "\r\n";  // 40-byte lines, 80 bytes each 10 ms
        }
        arrivals.push_back({t, chunk});
        stream += chunk;
    }
    ScriptedPort port(clock, arrivals);
    SerialLink link(port, clock);

    std::string all;
    std::vector<std::size_t> sizes;
    while (all.size() < stream.size()) {
        const std::string block = link.ReadCOMBlock();
        ASSERT_FALSE(block.empty());
        EXPECT_LE(block.size(), SerialLink::kMaxBlockBytes);
        EXPECT_EQ(block.back(), '\n');
        sizes.push_back(block.size());
        all += block;
    }
    EXPECT_EQ(all, stream);
    EXPECT_EQ(sizes.front(), 4080u);  // 102 whole lines; the 16 bytes read after them begin the next block
}

TEST(BlockRuleSize, NoLineEndAtAllIsCutAt4KiBExactly) {
    SimClock clock;
    std::vector<Arrival> arrivals;
    for (std::uint64_t t = 0; t < 600; t += 10) arrivals.push_back({t, std::string(80, static_cast<char>('a' + t / 10 % 26))});
    ScriptedPort port(clock, arrivals);
    SerialLink link(port, clock);

    const std::string first = link.ReadCOMBlock();
    EXPECT_EQ(first.size(), SerialLink::kMaxBlockBytes);
    const std::string second = link.ReadCOMBlock();
    std::string sent;
    for (const auto& a : arrivals) sent += a.bytes;
    EXPECT_EQ(first + second, sent);
}

// The pause points of the receiver thread, as the block reader meets them.
TEST(BlockRulePauses, AStopEndsTheBlockAtThePausePoint) {
    SimClock clock;
    ScriptedPort port(clock, {{0, "L1\r\n"}, {20, "abc"}, {500, "never read\r\n"}});
    SerialLink link(port, clock);
    int pauses = 0;
    const std::string block = link.ReadCOMBlock([&](unsigned ms) {
        if (++pauses == 4) return PauseOutcome::Stop;
        clock.advanceMs(ms);
        return PauseOutcome::Slept;
    });
    EXPECT_EQ(block, "L1\r\nabc");
    EXPECT_EQ(port.now(), 30u);
}

// STOP while a block is being gathered, START five seconds later: the time away is neither
// silence nor gathering, so the block goes on with the bytes that arrive after START.
TEST(BlockRulePauses, TheTimeStoodPausedDoesNotCount) {
    SimClock clock;
    ScriptedPort port(clock, {{0, "abc"}, {5300, "def\r\n"}, {5400, "$next"}});
    SerialLink link(port, clock);
    int pauses = 0;
    const std::string block = link.ReadCOMBlock([&](unsigned ms) {
        if (++pauses == 5) {
            port.close();  // STOP closes the port while the reader stands paused ...
            clock.advanceMs(5000);
            port.open(7);  // ... and START opens it again
            return PauseOutcome::Resumed;
        }
        clock.advanceMs(ms);
        return PauseOutcome::Slept;
    });
    EXPECT_EQ(block, "abcdef\r\n");
    EXPECT_EQ(port.now(), 6000u);  // 1000 ms of gathering, the 5000 ms away not counted
    EXPECT_EQ(link.ReadCOMBlock(), "$next");
}

}  // namespace
}  // namespace sectavel
