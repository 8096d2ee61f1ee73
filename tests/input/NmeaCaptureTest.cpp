// The parser against real receiver output: gpsd's regression logs with gpsd's own decoding as
// the reference, a real car drive, and byte-exact bad lines cut from real captures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "input/NmeaParser.h"
#include "tests/input/NmeaTestSupport.h"

namespace sectavel {
namespace {

using test::lines;
using test::nmeaDataDir;
using test::readFile;
using test::splitAt;

constexpr double kDegreeTolerance = 1e-6;
constexpr double kKmhPerMps = 3.6;
// gpsd prints speeds in m/s with three decimals.
constexpr double kMpsTolerance = 6e-4;

double number(std::string_view text) {
    const auto value = parseReal(text);
    EXPECT_TRUE(value) << "not a number: " << text;
    return value.value_or(0.0);
}

bool hasLowerCaseHex(std::string_view sentence) {
    const auto star = sentence.find('*');
    if (star == std::string_view::npos) return false;
    const auto digits = sentence.substr(star + 1);
    return std::any_of(digits.begin(), digits.end(), [](char c) { return c >= 'a' && c <= 'f'; });
}

// One row of an oracle file: kind, talker, sentence, lat, lon, speed_mps, track, time, hdop, mode.
struct OracleRow {
    std::string_view kind, talker, sentence, latitude, longitude, speedMps, track;
};

std::vector<OracleRow> oracleRows(std::string_view text) {
    std::vector<OracleRow> rows;
    const auto all = lines(text);
    for (std::size_t i = 1; i < all.size(); ++i) {
        const auto cols = splitAt(all[i], '\t');
        if (cols.size() < 7) continue;
        rows.push_back({cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6]});
    }
    return rows;
}

bool isGpRmcWithStatusA(const OracleRow& row) {
    if (row.kind != "RMC" || row.talker != "GP") return false;
    const auto fields = splitAt(row.sentence, ',');
    return fields.size() > 2 && fields[2] == "A";
}

std::filesystem::path oraclePathFor(const std::string& logName) {
    return nmeaDataDir() / "gpsd-oracle" / (logName + ".oracle.tsv");
}

// Every $GPRMC with status A that gpsd accepted, fed as a block of its own, gives gpsd's position
// (and speed and course where gpsd reported them). gpsd also takes lower-case checksum digits;
// those sentences give no position here.
TEST(NmeaCaptures, GpsdDecodedRmcSentencesGiveGpsdsFigures) {
    std::size_t compared = 0;
    std::size_t lowerCaseRefused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(nmeaDataDir() / "gpsd-oracle")) {
        const std::string text = readFile(entry.path());
        const std::string file = entry.path().filename().string();
        for (const OracleRow& row : oracleRows(text)) {
            if (!isGpRmcWithStatusA(row)) continue;
            const GpsFix fix = fixFromNmea(row.sentence, false);
            if (hasLowerCaseHex(row.sentence)) {
                EXPECT_EQ(fix.latitude, 0.0) << file << ": " << row.sentence;
                EXPECT_EQ(fix.longitude, 0.0) << file << ": " << row.sentence;
                ++lowerCaseRefused;
                continue;
            }
            if (row.latitude.empty()) continue;  // accepted, but gpsd reported no fix for it
            EXPECT_NEAR(fix.latitude, number(row.latitude), kDegreeTolerance) << file << ": " << row.sentence;
            EXPECT_NEAR(fix.longitude, number(row.longitude), kDegreeTolerance)
                << file << ": " << row.sentence;
            if (!row.speedMps.empty()) {
                EXPECT_NEAR(fix.speed / kKmhPerMps, number(row.speedMps), kMpsTolerance)
                    << file << ": " << row.sentence;
            }
            if (!row.track.empty()) {
                EXPECT_NEAR(fix.course, number(row.track), 1e-9) << file << ": " << row.sentence;
            }
            ++compared;
        }
    }
    // Guards against a data folder that silently lost its files.
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(lowerCaseRefused, 0u);
}

// The drive, cut into receiver cycles (each starts with its $GPRMC and holds GGA, GSA, GSV, GLL and
// Garmin sentences): each cycle gives gpsd's position for its RMC and the band of its GSA's HDOP.
TEST(NmeaCaptures, DriveCyclesGiveGpsdPositionsAndTheSignalOfTheirHdop) {
    const auto dir = nmeaDataDir() / "drives";
    const std::string drive = readFile(dir / "excerpt_reno_022524-023924.nmea");
    const std::string pairsText = readFile(dir / "excerpt_reno_022524-023924.nmea.pairs.tsv");

    std::vector<std::string_view> cycles;
    const std::string_view all(drive);
    for (std::size_t at = all.find("$GPRMC"); at != std::string_view::npos;) {
        const std::size_t next = all.find("\n$GPRMC", at);
        cycles.push_back(all.substr(at, next == std::string_view::npos ? next : next + 1 - at));
        at = next == std::string_view::npos ? next : next + 1;
    }

    // kind, sentence, lat, lon, speed_mps, track, mode, hdop
    std::vector<std::vector<std::string_view>> rmcRows, gsaRows;
    const auto pairLines = lines(pairsText);
    for (std::size_t i = 1; i < pairLines.size(); ++i) {
        auto cols = splitAt(pairLines[i], '\t');
        ASSERT_EQ(cols.size(), 8u) << pairLines[i];
        (cols[0] == "RMC" ? rmcRows : gsaRows).push_back(cols);
    }
    ASSERT_EQ(cycles.size(), rmcRows.size());
    ASSERT_EQ(cycles.size(), gsaRows.size());
    ASSERT_GT(cycles.size(), 400u);

    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const auto& rmc = rmcRows[i];
        const auto& gsa = gsaRows[i];
        ASSERT_TRUE(cycles[i].starts_with(rmc[1])) << "cycle " << i;
        ASSERT_NE(cycles[i].find(gsa[1]), std::string_view::npos) << "cycle " << i;
        SCOPED_TRACE(rmc[1]);

        for (const bool mph : {false, true}) {
            const GpsFix fix = fixFromNmea(cycles[i], mph);
            const double hdop = number(gsa[7]);
            ASSERT_LT(hdop, 4.0);
            EXPECT_EQ(fix.signal, hdop < 2.0 ? 50 : 40) << "HDOP " << hdop;
            if (rmc[2].empty()) continue;  // gpsd reported nothing for the first cycle
            EXPECT_NEAR(fix.latitude, number(rmc[2]), kDegreeTolerance);
            EXPECT_NEAR(fix.longitude, number(rmc[3]), kDegreeTolerance);
            EXPECT_NEAR(fix.course, number(rmc[5]), 1e-9);
            const double kmh = mph ? fix.speed / 0.62 : fix.speed;
            EXPECT_NEAR(kmh / kKmhPerMps, number(rmc[4]), kMpsTolerance);
        }
    }
}

// "\xNN" escapes of the bad-lines file back to bytes.
std::string decodeEscapes(std::string_view raw) {
    std::string bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 3]))) {
            bytes.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else {
            bytes.push_back(raw[i]);
        }
    }
    return bytes;
}

// Byte-exact bad lines from real captures, each fed as a block: none may crash the parser, and
// only those whose first RMC (any talker) is complete, valid and of status A give a position.
TEST(NmeaCaptures, RealOdditiesGiveAPositionOnlyFromAValidFirstRmc) {
    const struct {
        std::string_view file;
        std::string_view line;
        double latitude;
        double longitude;
    } positions[] = {
        {"gpsd/april6_2019.log", "15", 48.483341667, 0.366691667},  // date field broken, position fine
        {"other/genivi-positioning/20100403_Z205_Switzerland.txt", "5068", 47.124513333, 7.581561667},
        {"other/genivi-positioning/20100403_Z205_Switzerland.txt", "6016", 47.085690000, 7.573968333},
        {"gpsd/bt451.log", "48", 55.797018833, 23.569021667},
        {"gpsd/cat-ms352.log", "8", 38.714334482, -117.090607585},
        {"other/dotMorten-NmeaParser/NmeaSampleData.txt", "2901", 39.391721667, -119.787596667},
        {"gpsd/ch-4711.log", "14", 55.717213333, 37.411996667},  // a GN talker's RMC
    };
    std::vector<bool> seen(std::size(positions), false);

    const std::string text = readFile(nmeaDataDir() / "malformed" / "real_oddities.tsv");
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 41u);  // header and 40 lines
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // class, file, line, raw (the raw text may itself hold tabs)
        const auto cols = splitAt(rows[r], '\t');
        ASSERT_GE(cols.size(), 4u) << rows[r];
        const std::string_view rawStart =
            rows[r].substr(cols[0].size() + cols[1].size() + cols[2].size() + 3);
        const std::string block = decodeEscapes(rawStart);
        SCOPED_TRACE(std::string(cols[1]) + ":" + std::string(cols[2]) + " " + std::string(cols[0]));

        const GpsFix fix = fixFromNmea(block, false);
        const auto* expected = std::find_if(std::begin(positions), std::end(positions), [&](const auto& p) {
            return p.file == cols[1] && p.line == cols[2];
        });
        if (expected == std::end(positions)) {
            EXPECT_EQ(fix.latitude, 0.0);
            EXPECT_EQ(fix.longitude, 0.0);
        } else {
            seen[static_cast<std::size_t>(expected - std::begin(positions))] = true;
            EXPECT_NEAR(fix.latitude, expected->latitude, kDegreeTolerance);
            EXPECT_NEAR(fix.longitude, expected->longitude, kDegreeTolerance);
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << positions[i].file << ":" << positions[i].line;
}

// The receiver hands over whatever arrived before a pause, so a block may begin and end anywhere,
// even inside a sentence or its checksum. Blocks cut at every offset of real logs (with NUL bytes,
// escape codes, glued and truncated sentences) are copied into allocations of their exact size so
// that a read past the end shows under the address sanitizer; any position they give must be one
// that gpsd decoded from a complete sentence of the same log.
TEST(NmeaCaptures, BlocksCutAnywhereInALogNeverInventAPosition) {
    const std::string logs[] = {"gp-320fw-2019-04-07-coldboot.log", "et-332.log", "triton400.log",
                                "magellan-ec10.log", "nmea-fuzzy-cases.log"};
    for (const std::string& logName : logs) {
        SCOPED_TRACE(logName);
        const std::string oracleText = readFile(oraclePathFor(logName));
        std::vector<std::pair<double, double>> known;
        for (const OracleRow& row : oracleRows(oracleText))
            if (row.kind == "RMC" && !row.latitude.empty())
                known.emplace_back(number(row.latitude), number(row.longitude));
        ASSERT_FALSE(known.empty());

        const std::string log = readFile(nmeaDataDir() / "gpsd" / logName);
        ASSERT_FALSE(log.empty());
        std::size_t withPosition = 0;
        std::size_t failures = 0;
        const auto check = [&](std::size_t start, std::size_t length) {
            const std::string_view piece = std::string_view(log).substr(start, length);
            const std::vector<char> exact(piece.begin(), piece.end());
            const GpsFix fix = fixFromNmea(std::string_view(exact.data(), exact.size()), false);
            if (fix.latitude == 0.0 && fix.longitude == 0.0) return;
            ++withPosition;
            const bool isKnown = std::any_of(known.begin(), known.end(), [&](const auto& p) {
                return std::fabs(p.first - fix.latitude) <= kDegreeTolerance &&
                       std::fabs(p.second - fix.longitude) <= kDegreeTolerance;
            });
            if (!isKnown && ++failures <= 5)
                ADD_FAILURE() << "position " << fix.latitude << ", " << fix.longitude << " from bytes "
                              << start << ".." << start + piece.size();
        };
        for (std::size_t start = 0; start <= log.size(); ++start)
            for (const std::size_t length : {1u, 7u, 80u, 300u, 1200u}) check(start, length);
        for (std::size_t end = 0; end <= log.size(); ++end) check(0, end);
        EXPECT_EQ(failures, 0u);
        EXPECT_GT(withPosition, 0u);
    }
}

}  // namespace
}  // namespace sectavel
