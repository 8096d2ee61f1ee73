/*
 * Checks what ReceiverSlot keeps of the blocks offered to it and what its readers get back. The
 * table offers blocks in turn and compares the answers of offer and the text left at the end; two
 * tests cover repeated reading and the numbering of kept blocks. The last one runs a writer thread
 * against a reading loop, with blocks whose content can be recomputed from their number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "input/ReceiverSlot.h"

namespace sectavel {
namespace {

using namespace std::string_literals;

// The sentences carry no line end, so each case spells out its own and shows which of them the
// slot trims.
const std::string kRmc = "$GPRMC,022524,A,3925.4878,N,12002.1346,W,39.4,9.5,260905,15.2,E,A*09";
const std::string kGsa = "$GPGSA,A,3,02,04,05,07,09,,,24,,,,,4.5,1.8,3.2*30";
const std::string kGga = "$GPGGA,022524,3925.4878,N,12002.1346,W,1,06,1.8,1598.4,M,-22.3,M,,*4C";
// Satellites in view only: offered alone, it must be refused.
const std::string kGsv = "$GPGSV,3,1,12,02,57,175,48,04,60,077,51,05,43,310,49,07,33,062,50*7A";

struct OfferCase {
    const char* name;
    std::vector<std::string> blocks;  // offered in turn
    // The answers of offer, one for each block and in the same order.
    std::vector<bool> kept;
    std::string newest;
};

class SlotOffers : public ::testing::TestWithParam<OfferCase> {};

// A refused block must leave the text of the last kept one in place, so the final snapshot is
// compared as well as the answers.
TEST_P(SlotOffers, KeepTheNewestPositionBlockTrimmed) {
    ReceiverSlot slot;
    std::vector<bool> kept;
    for (const auto& block : GetParam().blocks) kept.push_back(slot.offer(block));
    EXPECT_EQ(kept, GetParam().kept);
    EXPECT_EQ(slot.snapshot(), GetParam().newest);
}

// Trimming takes bytes up to 32 off both ends and leaves the line ends inside. Bytes above 127 are
// negative where char is signed, so a plain comparison with 32 would trim them as well. Checksums
// play no part here: "$GLGGA,1*00" is kept although its checksum does not fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotOffers,
    ::testing::Values(
        OfferCase{"EmptyUntilTheFirstPositionBlock", {kGsv + "\r\n", ""}, {false, false}, ""},
        OfferCase{"LineEndsAndBlanksAreTrimmed",
                  {"\r\n  " + kRmc + "\r\n" + kGsa + "\r\n\r\n"},
                  {true},
                  kRmc + "\r\n" + kGsa},
        OfferCase{"ControlCharactersAndNulAreTrimmed",
                  {"\0\x1b\t "s + kRmc + "\r\n\x7f\0"s},
                  {true},
                  kRmc + "\r\n\x7f"},  // DEL (127) is above 32 and stays
        OfferCase{"LettersBeyondAsciiAreNotTrimmed",
                  {"\xE0" + kGsa + " \xC3\xA0"},
                  {true},
                  "\xE0" + kGsa + " \xC3\xA0"},
        OfferCase{"GsvAndProprietarySentencesLeaveTheSlot",
                  {kRmc + "\r\n", kGsv + "\r\n$PGRME,15.0,M,45.0,M,25.0,M*1C\r\n$GPZDA,022524,26,09,2005,,*00"},
                  {true, false},
                  kRmc},
        OfferCase{"GgaAloneReplacesTheBlock", {kRmc, kGga + "\r\n" + kGsv}, {true, true}, kGga + "\r\n" + kGsv},
        OfferCase{"AnEmptyBlockLeavesTheSlot", {kRmc, "", "\r\n \t"}, {true, false, false}, kRmc},
        OfferCase{"GsaAloneReplacesTheBlock", {kRmc, kGsa + "\r\n"}, {true, true}, kGsa},
        OfferCase{"TagAnywhereCountsAndTheWholeBlockIsKept",
                  {"A,2.0*1F\r\n" + kGga + "\r\n" + kRmc + "\r\n$GPGSV,3,1"},
                  {true},
                  "A,2.0*1F\r\n" + kGga + "\r\n" + kRmc + "\r\n$GPGSV,3,1"},
        OfferCase{"AnyTalkerOfTheUsualSentencesCounts",
                  {"$GNRMC,1,A*00", "$BDGSA,A,3*00", "$GLGGA,1*00", "$GAVTG,1*00", "$GQGNS,1*00"},
                  {true, true, true, true, true},
                  "$GQGNS,1*00"},
        OfferCase{"LowerCaseAndProprietaryAddressesDoNotCount",
                  {"$gprmc,1,A*00", "$PGRMC,1*00", "$GNRMCX,1*00"},
                  {false, false, false},
                  ""},
        OfferCase{"SeveralBurstsInOneBlockAreKeptTogether",
                  {kRmc + "\r\n" + kGsa + "\r\n" + kRmc + "\r\n"},
                  {true},
                  kRmc + "\r\n" + kGsa + "\r\n" + kRmc}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReceiverSlot, ReadingDoesNotClear) {
    ReceiverSlot slot;
    slot.offer(kRmc);
    EXPECT_EQ(slot.snapshot(), kRmc);
    EXPECT_EQ(slot.snapshot(), kRmc);
}

// Every kept block gets the next number, the same text again included; a block the slot refuses
// and reading leave the number alone: a reader tells a receiver that fell silent from one that
// repeats itself.
TEST(ReceiverSlot, KeptBlocksAreNumbered) {
    ReceiverSlot slot;
    EXPECT_EQ(slot.numberedSnapshot().serial, 0u);
    EXPECT_EQ(slot.numberedSnapshot().text, "");
    slot.offer(kRmc);
    slot.offer(kRmc);
    EXPECT_EQ(slot.numberedSnapshot().serial, 2u);
    slot.offer(kGsv);
    slot.offer("");
    const ReceiverBlock block = slot.numberedSnapshot();
    EXPECT_EQ(block.serial, 2u);
    EXPECT_EQ(block.text, kRmc);
    EXPECT_EQ(slot.numberedSnapshot().serial, 2u);
}

// The block a writer makes for number i: its length and content both follow from i, so a reader
// can tell a whole block from a torn one.
std::string numberedBlock(int i) {
    // The run of x is 0 to 1056 characters long: block 100 has 3 * 11 = 33 of them, block 97 none.
    // The reader below relies on "$GPRMC," being seven characters.
    return "$GPRMC," + std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 97) * 11, 'x') +
           "\r\n";
}

TEST(ReceiverSlot, ReaderGetsWholeBlocksInOrderWhileTheReceiverWrites) {
    constexpr int kBlocks = 20000;
    ReceiverSlot slot;
    std::atomic<bool> done{false};

    std::thread receiver([&] {
        for (int i = 1; i <= kBlocks; ++i) {
            slot.offer(numberedBlock(i));
            // If the slot did keep this block, the reader would find no comma from position 7 on
            // and count it as torn.
            if (i % 3 == 0) slot.offer("$GPGSV,only\r\n");  // never kept
        }
        // Set after the last offer, so whoever sees it true can read the final block.
        done = true;
    });

    int torn = 0;
    int wentBack = 0;
    int last = 0;
    int reads = 0;
    for (bool finished = false; !finished;) {
        // The flag must be read before the snapshot. The other way round, the last block could
        // arrive between the two and the loop would end without having seen it.
        finished = done;  // one more read after the receiver is done
        const std::string block = slot.snapshot();
        ++reads;
        // The reader may start before the first offer.
        if (block.empty()) continue;
        const std::size_t comma = block.find(',', 7);
        const int i = comma == std::string::npos ? -1 : std::atoi(block.c_str() + 7);
        // The slot trimmed the line end, so it is put back before the block is compared with the
        // one rebuilt from its number.
        if (i <= 0 || block + "\r\n" != numberedBlock(i)) ++torn;
        // The same number again is fine, as the reader may be faster than the writer, and skipped
        // numbers are fine too; only an older block is wrong.
        if (i < last) ++wentBack;
        last = std::max(last, i);
    }
    receiver.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wentBack, 0);
    // Holds only if the read after the end of writing got the final block.
    EXPECT_EQ(last, kBlocks);
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace sectavel
