/*
 * Checks which lines nmeaLineStamp takes a time from, and when it adds a date. Each StampCase
 * holds one line and the stamp expected from it, and a single parameterised test runs through the
 * table. In the table a date comes only from an RMC with status A; the other stamped lines give
 * the time of day alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "input/NmeaTime.h"
#include "tests/input/NmeaTestSupport.h"

namespace sectavel {
namespace {

using test::withChecksum;

// An empty utcMs means that the line must give no stamp at all; an empty day beside a time means a
// stamp without a date.
struct StampCase {
    const char* name;
    std::string line;
    // Milliseconds since midnight UTC. A leap second, 23:59:60, gives 86,400,000, one past the
    // last value of an ordinary day.
    std::optional<std::int64_t> utcMs;
    std::optional<std::int64_t> day;  // days since 1970-01-01
};

// GoogleTest finds this through the namespace of StampCase, so the two must stay together.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class NmeaStamps : public ::testing::TestWithParam<StampCase> {};

// The one rule of which sentence carries the time of the fix, for the replay and the simulator.
TEST_P(NmeaStamps, ComeFromTheSentencesThatCarryTheTimeOfTheFix) {
    const auto stamp = nmeaLineStamp(GetParam().line);
    EXPECT_EQ(stamp.has_value(), GetParam().utcMs.has_value());
    // Stops before an empty optional is read; if only one side was empty, the check above has
    // already failed.
    if (!stamp || !GetParam().utcMs) return;
    EXPECT_EQ(stamp->utcMs, *GetParam().utcMs);
    // Compares the optionals themselves, so a date where none is expected fails too.
    EXPECT_EQ(stamp->day, GetParam().day);
}

// 02:25:24 is 8,724 seconds, so 8,724,000 ms.
constexpr std::int64_t k022524 = (2 * 3600 + 25 * 60 + 24) * 1000;

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NmeaStamps,
    ::testing::Values(
        StampCase{"RmcOfAFixGivesItsDate",
                  "$GPRMC,022524,A,3925.4878,N,12002.1346,W,39.4,9.5,260905,15.2,E,A*09\r\n", k022524, 13052},
        StampCase{"GgaOfAnyTalkerWithFractionalSeconds",
                  withChecksum("GNGGA,235959.50,4530.0,N,00910.0,E,1,08,0.9,10,M,47,M,,"), 86'399'500, {}},
        StampCase{"GllInField5", "$GPGLL,3925.4878,N,12002.1346,W,022524,A,A*59", k022524, {}},
        StampCase{"GnsGbsGstGrsCarryIt", withChecksum("GAGST,000001.2,,,,,,,"), 1200, {}},
        StampCase{"VoidRmcGivesNoDate", withChecksum("GPRMC,000010,V,,,,,,,060180,,"), 10'000, {}},
        StampCase{"JunkBeforeTheDollar", "\x1b[0m" + withChecksum("GPRMC,000010,V,,,,,,,,,"), 10'000, {}},
        StampCase{"LowerCaseChecksumDigitsAreAllowed", "$GPGGA,120001,,,,,8,,,,,,,,*6c", 12 * 3600 * 1000 + 1000, {}},
        StampCase{"WithoutChecksum", "$GPGGA,030130", (3 * 3600 + 1 * 60 + 30) * 1000, {}},
        StampCase{"LeapSecond", withChecksum("GPGGA,235960,,,,,0,,,,,,,,"), 86'400'000, {}},
        // ZDA gives the receiver's clock, which some send running ahead of the fix.
        StampCase{"ZdaIsNotTheTimeOfTheFix", withChecksum("GPZDA,000001.00,05,01,2026,00,00"), {}, {}},
        StampCase{"WrongChecksum", "$GPRMC,000010,A,,,,,,,,,*00", {}, {}},
        StampCase{"ProprietarySentence", withChecksum("PGRMC,000010,A"), {}, {}},
        StampCase{"GsaHasNoTime", withChecksum("GPGSA,A,3,02,04,,,,,,,,,,,2.0,1.1,1.6"), {}, {}},
        StampCase{"EmptyTime", withChecksum("GPRMC,,V,,,,,,,,,"), {}, {}},
        StampCase{"HourBeyond23", withChecksum("GPRMC,246000,A"), {}, {}},
        StampCase{"LettersInTheTime", withChecksum("GPRMC,12ab56,A"), {}, {}},
        StampCase{"ColonsInTheTime", withChecksum("GPGGA,12:00:05,,,,,0,,,,,,,,"), {}, {}},
        StampCase{"GluedSentencesLendTheirTime",
                  withChecksum("GPGSA,A,1,,,,,,,,,,,,,,,") + withChecksum("GPRMC,120001,A,,,,,,,010124,,"),
                  12 * 3600 * 1000 + 1000, 19723},
        StampCase{"NotASentence", "# Name: a comment", {}, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace sectavel
