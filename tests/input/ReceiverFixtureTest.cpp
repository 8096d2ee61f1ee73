// The receivers drivers plug in, each from a small log of its own (tests/data/nmea/receivers/,
// written by make_fixtures.py there): cut into cycles by the one cycle rule, every cycle is a fix.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/NmeaParser.h"
#include "input/ReceiverCycles.h"
#include "tests/input/NmeaTestSupport.h"

namespace sectavel {
namespace {

struct ReceiverCase {
    const char* name;
    const char* file;
    std::size_t cycles;
    std::int32_t signal;
    double speedKmh;  // 0 where unknown
    bool speedKnown;
    bool courseKnown;
};

void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class ReceiverLogs : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(ReceiverLogs, GiveAFixEveryCycle) {
    const ReceiverCase& c = GetParam();
    const std::string log = test::readFile(test::nmeaDataDir() / "receivers" / c.file);
    ASSERT_FALSE(log.empty()) << c.file;
    ReceiverCycles rule;
    int number = 0;
    for (const std::string_view line : test::lines(log)) rule.add(line, ++number);
    rule.finish();
    std::size_t cycles = 0;
    double latitudeBefore = 0.0;
    while (const auto cycle = rule.next()) {
        ++cycles;
        std::string block;
        for (const CycleLine& line : cycle->lines) block += line.text + "\r\n";
        SCOPED_TRACE(block);
        const GpsFix fix = fixFromNmea(block, false);
        EXPECT_EQ(fix.signal, c.signal);
        EXPECT_GT(fix.latitude, latitudeBefore);  // a new position every cycle, heading north
        EXPECT_NEAR(fix.longitude, 11.3, 1e-9);
        EXPECT_NEAR(fix.speed, c.speedKmh, 0.01);
        EXPECT_EQ(fix.speedKnown, c.speedKnown);
        EXPECT_EQ(fix.courseKnown, c.courseKnown);
        latitudeBefore = fix.latitude;
    }
    EXPECT_EQ(cycles, c.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiverLogs,
    ::testing::Values(
        // HDOP 0.8 of the GSA: 50. Cycles 0.2 s apart, told apart by their fractional seconds.
        ReceiverCase{"UbloxGnFullSetAt5Hz", "ublox_gn_5hz.nmea", 10, 50, 110.0, true, true},
        ReceiverCase{"RmcOnly", "rmc_only.nmea", 4, kNoDopSignal, 59.4 * 1.852, true, true},
        // Speed from the VTG's km/h field when its knots field is empty; the GGA's HDOP 1.1.
        ReceiverCase{"GgaAndVtgOnly", "gga_vtg_only.nmea", 4, 50, 110.0, true, true},
        ReceiverCase{"RmcWithEmptySpeedAndCourse", "rmc_empty_speed_course.nmea", 4, kNoDopSignal, 0.0, false,
                     false},
        // The first GSA leaves the HDOP empty; the second's 1.2 counts.
        ReceiverCase{"GnWithTwoGsa", "gn_two_gsa.nmea", 4, 50, 59.4 * 1.852, true, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace sectavel
