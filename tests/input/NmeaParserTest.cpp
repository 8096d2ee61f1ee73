/*
 * Checks the checksum functions, the block parser CNMEAparser and fixFromNmea against blocks of
 * NMEA text built in memory. The helpers rmc and gsa put field texts into a sentence and let
 * withChecksum close it, so the parser meets a malformed field behind a valid checksum;
 * lowerCaseChecksum and wrongChecksum then alter the checksum digits alone. A ParseCase pairs a
 * block with the figures expected from it, and expectParsed parses the block and compares them.
 * The fixFromNmea tests go on from the same sentences to the speed unit, the HDOP and figures too
 * large for a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/NmeaParser.h"
#include "tests/input/NmeaTestSupport.h"

namespace sectavel {
namespace {

using test::withChecksum;
using namespace std::string_literals;

// The textbook sentence: 48 07.038 N, 11 31.000 E, 22.4 knots, course 84.4.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
// 48 degrees and 7.038 minutes: 7.038 / 60 is exactly 0.1173.
constexpr double kRmcLatitude = 48.1173;
// 31 / 60 has no finite decimal form, so the quotient stands here: a literal cut to a few digits
// would miss the 1e-12 tolerance of the checks.
constexpr double kRmcLongitude = 11.0 + 31.0 / 60.0;

// The fields are texts, not numbers, so that a case can pass an empty or misspelt one. The
// defaults are the speed and course of kRmc, and the checksum is computed over whatever was
// passed.
std::string rmc(std::string_view status, std::string_view latitude, std::string_view north,
                std::string_view longitude, std::string_view east, std::string_view speed = "022.4",
                std::string_view course = "084.4") {
    return withChecksum("GPRMC,123519," + std::string(status) + "," + std::string(latitude) + "," +
                        std::string(north) + "," + std::string(longitude) + "," + std::string(east) + "," +
                        std::string(speed) + "," + std::string(course) + ",230394,003.1,W");
}

// A $GPGSA with twelve satellite fields, PDOP 2.5, the given HDOP text and VDOP 2.1.
std::string gsa(std::string_view hdop) {
    // The empty satellite fields count: they put the HDOP in field 16, with the tag as field 0.
    // Dropping a comma would move another figure there.
    return withChecksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5," + std::string(hdop) + ",2.1");
}

// Starts at the star, so the tag and the fields keep their capitals and the XOR still fits.
// Without a star, find gives npos and the loop does not run. A checksum of decimal digits alone
// comes back unchanged, so a case meant to fail needs a letter in it: 6A of kRmc becomes 6a, 2D of
// gsa("8") becomes 2d.
std::string lowerCaseChecksum(std::string sentence) {
    for (auto i = sentence.find('*'); i < sentence.size(); ++i)
        if (sentence[i] >= 'A' && sentence[i] <= 'F')
            sentence[i] = static_cast<char>(sentence[i] - 'A' + 'a');
    return sentence;
}

// The sentence must end in its checksum digit: with a line end after it, the line end would be
// overwritten and the checksum would stay right. It must not be empty either, as back() needs a
// character.
std::string wrongChecksum(std::string sentence) {
    // The last digit becomes 0, or 1 if it was 0 already, so it changes whatever it was: 6A turns
    // into 60.
    sentence.back() = sentence.back() == '0' ? '1' : '0';
    return sentence;
}

// The dollar is skipped wherever it stands, not just in front, and no bytes at all give 00 with
// both digits. 0xFF ^ 0x0F is 0xF0; bytes above 0x7F would show a char widened with its sign. A
// NUL leaves the XOR as it was, so "A\0" gives 41.
TEST(CalcChecksum, XorOfEveryByteButDollarAsTwoUpperCaseDigits) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", "00"},
        {"$", "00"},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", "6A"},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", "6A"},
        {"GP$RMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W$", "6A"},
        {"\xE0", "E0"},
        {"\xFF\x0F", "F0"},
        {"A\0"s, "41"},
    };
    for (const auto& c : cases) EXPECT_EQ(calcChecksum(c.text), c.expected) << c.text;
}

// What follows the two digits does not matter, and neither does a missing dollar. "$AA*00" passes
// because equal bytes cancel out, "*00" because nothing stands before the star. Fewer than two
// digits fail, whatever the sentence.
TEST(ChecksumOK, OnlyTheExactUpperCaseDigitsAfterTheFirstStarPass) {
    const struct {
        std::string sentence;
        bool ok;
    } cases[] = {
        {kRmc, true},
        {kRmc + "\r\n", true},
        {"$GPGSA,A,1,,,,*32", true},
        {"$AA*00", true},
        {"*00", true},
        {lowerCaseChecksum(kRmc), false},
        {wrongChecksum(kRmc), false},
        {kRmc.substr(0, kRmc.size() - 1), false},  // one digit
        {kRmc.substr(0, kRmc.size() - 2), false},  // "*" and nothing after it
        {kRmc.substr(0, kRmc.size() - 3), false},  // no "*"
        {"", false},
        {"$GPBOD,,T,,M,,*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(checksumOK(c.sentence), c.ok) << c.sentence;
}

// The defaults are what a block without any usable sentence gives, so a case with just a name and
// a block expects nothing to be parsed. The tables fill the members by position: a new member
// belongs at the end, or the rows shift.
struct ParseCase {
    const char* name;
    std::string block;
    double latitude = 0.0;
    double longitude = 0.0;
    double speedKnots = 0.0;
    double course = 0.0;
    std::int32_t signal = 0;
    // The flags tell a speed or course of zero from one that was not given; both read 0.0 in the
    // figures.
    bool speedKnown = false;
    bool courseKnown = false;
};

// The signal and flags of a position from an RMC alone that gives its speed and course.
constexpr std::int32_t kNoDop = kNoDopSignal;

// The constructor does the whole parse, and the results are read from its members. The trace puts
// the case name into each failure, which would otherwise point only at the shared lines below.
void expectParsed(const ParseCase& c) {
    SCOPED_TRACE(c.name);
    const CNMEAparser parser(c.block);
    EXPECT_NEAR(parser.latitude, c.latitude, 1e-12);
    EXPECT_NEAR(parser.longitude, c.longitude, 1e-12);
    EXPECT_NEAR(parser.speedKnots, c.speedKnots, 1e-12);
    EXPECT_NEAR(parser.course, c.course, 1e-12);
    EXPECT_EQ(parser.signal, c.signal);
    EXPECT_EQ(parser.speedKnown, c.speedKnown);
    EXPECT_EQ(parser.courseKnown, c.courseKnown);
}

// The first RMC decides alone: if its checksum is wrong or its status is void, a good one after it
// is not used. Without an RMC, the GGA gives the position and the VTG the speed and course.
TEST(CNMEAparser, SentencesThatGiveAFixOrNothing) {
    // The same position as in kRmc, so the source of a fix shows in the other figures: this HDOP
    // of 0.9 makes the signal 50, where kRmc alone gives kNoDop.
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    const std::string gsv = "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75";
    // 5.5 knots and course 54.7 differ from the 22.4 and 84.4 of kRmc, so a case shows which of
    // the two sentences was used.
    const std::string vtg = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48";
    // The two characters before the point begin the minutes and those before them are the degrees:
    // "412.5" is 4 degrees and 12.5 minutes, while "07.038" leaves no degrees and the whole
    // position is dropped. An empty speed or course loses only itself, but a course text that does
    // not convert, such as "x84.4", takes the speed with it.
    const ParseCase cases[] = {
        {"empty block", ""},
        {"textbook sentence", kRmc, kRmcLatitude, kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"sentence between line ends", "\r\n" + kRmc + "\r\n", kRmcLatitude, kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"south and west", rmc("A", "4807.038", "S", "01131.000", "W"), -kRmcLatitude, -kRmcLongitude, 22.4,
         84.4, kNoDop, true, true},
        {"lower-case hemisphere letters count as south and west", rmc("A", "4807.038", "n", "01131.000", "e"),
         -kRmcLatitude, -kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"status V", rmc("V", "4807.038", "N", "01131.000", "E")},
        {"empty status", rmc("", "4807.038", "N", "01131.000", "E")},
        {"empty hemisphere", rmc("A", "4807.038", "", "01131.000", "E")},
        {"empty longitude", rmc("A", "4807.038", "N", "", "E")},
        {"three characters before the point: one degree digit", rmc("A", "412.5", "N", "01131.000", "E"),
         4.0 + 12.5 / 60.0, kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"five and eight decimal minutes", rmc("A", "5547.82113", "N", "11705.43645510", "W"),
         55.0 + 47.82113 / 60.0, -(117.0 + 5.43645510 / 60.0), 22.4, 84.4, kNoDop, true, true},
        {"latitude with two characters before the point has no degrees",
         rmc("A", "07.038", "N", "01131.000", "E")},
        {"latitude without a point has no degrees", rmc("A", "4807", "N", "01131.000", "E")},
        {"latitude that is not a number", rmc("A", "48O7.038", "N", "01131.000", "E")},
        // A position is taken whole or not at all: half of one would be hundreds of km off.
        {"longitude without degrees gives no position", rmc("A", "4807.038", "N", "31.000", "E")},
        {"course that is not a number keeps the position",
         rmc("A", "4807.038", "N", "01131.000", "E", "022.4", "x84.4"), kRmcLatitude, kRmcLongitude, 0, 0, kNoDop},
        {"empty course while moving", rmc("A", "4807.038", "N", "01131.000", "E", "022.4", ""), kRmcLatitude,
         kRmcLongitude, 22.4, 0.0, kNoDop, true, false},
        {"empty speed", rmc("A", "4807.038", "N", "01131.000", "E", "", "084.4"), kRmcLatitude, kRmcLongitude,
         0.0, 84.4, kNoDop, false, true},
        // Field 8 lies beyond the end; the speed text carries the checksum tail and does not convert.
        {"sentence ending after the speed", withChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4"),
         kRmcLatitude, kRmcLongitude, 0, 0, kNoDop},
        {"lower-case checksum", lowerCaseChecksum(kRmc)},
        {"wrong checksum", wrongChecksum(kRmc)},
        {"no star", kRmc.substr(0, kRmc.size() - 3) + "\r\n"},
        {"checksum cut by the end of the block", kRmc.substr(0, kRmc.size() - 1)},
        {"other tag in field 0", withChecksum("GPRMCX,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,")},
        {"first RMC fails, second would pass", wrongChecksum(kRmc) + "\r\n" + kRmc},
        {"first RMC void, second valid", rmc("V", "4807.038", "N", "01131.000", "E") + "\r\n" + kRmc},
        {"two valid RMC: the first counts", kRmc + "\r\n" + rmc("A", "4500.000", "N", "00900.000", "E"),
         kRmcLatitude, kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"GN talker", withChecksum("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                          "\r\n" + withChecksum("GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"),
         kRmcLatitude, kRmcLongitude, 22.4, 84.4, 50, true, true},
        {"the first RMC of any talker counts",
         withChecksum("GNRMC,123519,A,4500.000,N,00900.000,E,022.4,084.4,230394,003.1,W") + "\r\n" + kRmc, 45.0,
         9.0, 22.4, 84.4, kNoDop, true, true},
        // The RMC gives the fix, the GGA's HDOP 0.9 its signal.
        {"other sentence types around the RMC", gga + "\r\n" + gsv + "\r\n" + kRmc + "\r\n" + vtg,
         kRmcLatitude, kRmcLongitude, 22.4, 84.4, 50, true, true},
        {"GGA and VTG without RMC", gga + "\r\n" + gsv + "\r\n" + vtg, kRmcLatitude, kRmcLongitude, 5.5, 54.7, 50,
         true, true},
        {"sentences without a fix alone", gsv + "\r\n" + withChecksum("GPZDA,123519,05,01,2026,00,00")},
        {"block starting in the middle of a sentence", "4.4,230394,003.1,W*6A\r\n" + kRmc, kRmcLatitude,
         kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
        {"NUL bytes before the sentence", "\0\0\0$GPGSV,3,1,11,\0\0\r\n"s + kRmc, kRmcLatitude, kRmcLongitude,
         22.4, 84.4, kNoDop, true, true},
        {"NUL bytes inside the sentence", "$GPRMC,000346.03,A,4808\0\0\0\0\0\0\0\0      \r\n"s},
        // Only the two characters after the first "*" belong to the sentence.
        {"junk after the checksum", kRmc + "0,*4E", kRmcLatitude, kRmcLongitude, 22.4, 84.4, kNoDop, true, true},
    };
    for (const auto& c : cases) expectParsed(c);
}

// The signal falls as the HDOP grows: 1.3 and 1.8 give 50, 2 and 3 give 40, 5.5 gives 30, 8 gives
// 20 and 99.99 gives 0. It needs no position. An empty HDOP passes the question on to the next
// GSA, whereas a first GSA with a wrong checksum ends the search.
TEST(CNMEAparser, HdopFromTheFirstGsa) {
    const ParseCase cases[] = {
        {"HDOP 2 alone, no position", gsa("2"), 0, 0, 0, 0, 40},
        {"decimal HDOP", gsa("1.3"), 0, 0, 0, 0, 50},
        {"HDOP 8", gsa("8"), 0, 0, 0, 0, 20},
        {"HDOP 99.99 of a receiver without a fix", gsa("99.99"), 0, 0, 0, 0, 0},
        {"HDOP that is not a number", gsa("abc"), 0, 0, 0, 0, 0},
        {"empty HDOP", gsa(""), 0, 0, 0, 0, 0},
        {"lower-case checksum", lowerCaseChecksum(gsa("8"))},
        {"GSA with too few fields", "$GPGSA,A,1,,,,*32"},
        {"GSA before RMC", gsa("1.8") + "\r\n" + kRmc, kRmcLatitude, kRmcLongitude, 22.4, 84.4, 50, true, true},
        {"GSA after RMC", kRmc + "\r\n" + gsa("3"), kRmcLatitude, kRmcLongitude, 22.4, 84.4, 40, true, true},
        // One GSA per satellite system: the first that gives an HDOP counts.
        {"second GSA of the cycle gives the HDOP", gsa("") + "\r\n" + gsa("5.5") + "\r\n" + gsa("1.0"), 0, 0, 0,
         0, 30},
        {"HDOP 99.99 of a receiver without a fix is an HDOP", gsa("99.99") + "\r\n" + gsa("1.0")},
        {"first GSA fails, second would pass", wrongChecksum(gsa("1.8")) + "\r\n" + gsa("1.8")},
        {"two valid GSA: the first counts", gsa("8") + "\r\n" + gsa("1.8"), 0, 0, 0, 0, 20},
        // A GSA glued to the RMC of a receiver that has just started.
        {"glued GSA and RMC without a fix",
         "$GPGSA,A,1,,,,,,,,,,,,,,,*1E$GPRMC,235949.00,V,0000.0000,N,00000.0000,E,,,161206,,,N*44\r\n"},
    };
    for (const auto& c : cases) expectParsed(c);
}

TEST(FixFromNmea, SpeedInKmhOrMphAndTheOtherFiguresAsParsed) {
    const std::string block = gsa("3") + "\r\n" + kRmc + "\r\n";
    const struct {
        bool mph;
        // 22.4 knots * 1.852 = 41.4848 km/h, and that * 0.62 = 25.720576 mph. The factor is the
        // rounded 0.62: with 0.621371 the result would be about 25.777, far outside the tolerance
        // of 1e-9.
        double speed;
    } cases[] = {{false, 41.4848}, {true, 25.720576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mph ? "mph" : "km/h");
        const GpsFix fix = fixFromNmea(block, c.mph);
        EXPECT_NEAR(fix.speed, c.speed, 1e-9);
        EXPECT_NEAR(fix.latitude, kRmcLatitude, 1e-12);
        EXPECT_NEAR(fix.longitude, kRmcLongitude, 1e-12);
        EXPECT_NEAR(fix.course, 84.4, 1e-12);
        EXPECT_EQ(fix.signal, 40);
        EXPECT_EQ(fix.hdop, 3.0);  // the carriageway judgment widens with it
    }
    EXPECT_EQ(fixFromNmea(kRmc, false).hdop, 0.0);  // none given
}

// Numbers that read but pass the largest double once added up or turned into km/h convert to
// nothing: an infinite position or speed would poison every distance and average after it.
TEST(FixFromNmea, FiguresBeyondTheLargestDoubleDoNotConvert) {
    // 1e308 knots is a valid double, but * 1.852 it passes the largest one, about 1.798e308. In
    // the second case the last two characters before the point go to the minutes:
    // 17976931348623157e292 degrees is the largest double itself, and 99.9e300 minutes / 60 adds
    // about 1.7e300, which makes the sum infinite.
    const ParseCase cases[] = {
        {"speed of 1e308 knots keeps the position and the course",
         rmc("A", "4807.038", "N", "01131.000", "E", "1e308", "084.4"), kRmcLatitude, kRmcLongitude, 0.0, 84.4,
         kNoDop, false, true},
        {"degrees and minutes adding up beyond the largest double",
         rmc("A", "17976931348623157e29299.9e300", "N", "01131.000", "E")},
    };
    for (const auto& c : cases) {
        expectParsed(c);
        // In mph, 1e308 knots would be about 1.15e308 and still fit. CNMEAparser takes no unit,
        // though, and expectParsed has just seen it give the speed as unknown, so both units must
        // come out finite.
        for (const bool mph : {false, true}) {
            const GpsFix fix = fixFromNmea(c.block, mph);
            EXPECT_TRUE(std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::isfinite(fix.speed))
                << c.name;
        }
    }
}

TEST(FixFromNmea, BlockWithoutUsableSentencesGivesAllZeros) {
    // The s suffixes are needed: the elements of a braced list in a range-for must share one type,
    // and rmc returns a std::string.
    for (const std::string& block : {""s, "garbage\r\n"s, rmc("V", "4807.038", "N", "01131.000", "E")}) {
        const GpsFix fix = fixFromNmea(block, true);
        EXPECT_EQ(fix.latitude, 0.0) << block;
        EXPECT_EQ(fix.longitude, 0.0) << block;
        EXPECT_EQ(fix.speed, 0.0) << block;
        EXPECT_EQ(fix.course, 0.0) << block;
        EXPECT_EQ(fix.signal, 0) << block;
    }
}

}  // namespace
}  // namespace sectavel
