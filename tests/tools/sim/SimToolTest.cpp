// The receiver simulator: cycles of a recorded log, the simulated drive, and the program itself
// feeding the serial link through a pseudo-terminal.

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "input/NmeaParser.h"
#include "input/SerialLink.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"
#include "program/ProgramSettings.h"
#include "tests/platform/linux/TestPty.h"
#include "tests/support/TempFolder.h"
#include "tools/sim/Drive.h"
#include "tools/sim/NmeaLog.h"
#include "support/CaseName.h"

namespace sectavel::sim {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kData(SECTAVEL_TEST_DATA);

// "$" + body + "*" + its checksum, as a receiver writes it.
std::string sentence(const std::string& body) {
    return "$" + body + "*" + calcChecksum(body);
}

TEST(LogCycles, TheRecordedDriveSplitsIntoItsTwoSecondCyclesEachStartingWithItsFix) {
    const std::string log = readFile(kData / "nmea/drives/excerpt_reno_022524-023924.nmea");
    const auto cycles = splitCycles(log);
    ASSERT_EQ(cycles.size(), 421u);
    std::string joined;
    for (const auto& c : cycles) {
        joined += c.bytes;
        EXPECT_EQ(c.bytes.rfind("$GPRMC", 0), 0u);
        EXPECT_EQ(c.bytes.find("$GPRMC", 1), std::string::npos);
    }
    EXPECT_EQ(joined, log);
    EXPECT_DOUBLE_EQ(usualStep(cycles, 10.0), 2.0);
    const auto starts = cycleStarts(cycles, 2.0, 10.0);
    ASSERT_EQ(starts.size(), cycles.size());
    EXPECT_DOUBLE_EQ(starts[1], 1.0);
    EXPECT_DOUBLE_EQ(starts[420], 420.0);
}

TEST(LogCycles, CommentLinesAreLeftOutAndEveryOtherByteKept) {
    const std::string log = readFile(kData / "nmea/gpsd/triton400.log");
    const auto cycles = splitCycles(log);
    std::string joined, expected;
    for (const auto& c : cycles) joined += c.bytes;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log[start] != '#') expected += log.substr(start, end - start);
        start = end;
    }
    EXPECT_EQ(joined, expected);
    ASSERT_GE(cycles.size(), 3u);
    const auto starts = cycleStarts(cycles, 1.0, 10.0);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_DOUBLE_EQ(starts[i] - starts[i - 1], 1.0);
}

TEST(LogCycles, MidnightIsCrossedAndAGapInTheLogBecomesTheUsualStep) {
    std::string log;
    for (const char* t : {"235958", "235959", "000000", "000001", "013000", "013001"})
        log += sentence(std::string("GPRMC,") + t + ",A") + "\r\n" + sentence("GPGSV,1,1,00") + "\r\n";
    const auto cycles = splitCycles(log);
    ASSERT_EQ(cycles.size(), 6u);
    EXPECT_EQ(cycleStarts(cycles, 1.0, 10.0), (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

// A receiver that sends GSA before RMC every second and GGA only every fourth: each second's GSA
// is played in the burst of its own RMC, as the replay groups it, not in the burst before.
TEST(LogCycles, AGsaSentBeforeItsRmcIsPlayedWithIt) {
    std::string log;
    for (int second = 0; second < 8; ++second) {
        const std::string time = "1200" + std::string(second < 10 ? "0" : "") + std::to_string(second);
        if (second % 4 == 0)
            log += sentence("GPGGA," + time + ",4400.000,N,01100.000,E,1,05,1.1,100.0,M,,M,,") + "\r\n";
        log += sentence("GPGSA,A,3,01,02,03,04,05,,,,,,,,2.0,1." + std::to_string(second) + ",1.5") + "\r\n";
        log += sentence("GPRMC," + time + ",A,4400.000,N,01100.000,E,50.0,90.0,010124,,") + "\r\n";
    }
    const auto cycles = splitCycles(log);
    ASSERT_EQ(cycles.size(), 8u);
    for (std::size_t second = 0; second < cycles.size(); ++second) {
        SCOPED_TRACE(cycles[second].bytes);
        EXPECT_NE(cycles[second].bytes.find(",2.0,1." + std::to_string(second) + ","), std::string::npos);
        EXPECT_EQ(cycles[second].bytes.find("GSA"), cycles[second].bytes.rfind("GSA"));
    }
}

struct WaypointCase {
    const char* text;
    bool valid;
};

class Waypoints : public ::testing::TestWithParam<WaypointCase> {};

TEST_P(Waypoints, AreLatLonAndSpeed) {
    EXPECT_EQ(parseWaypoint(GetParam().text).has_value(), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, Waypoints,
                         ::testing::Values(WaypointCase{"45.4642,9.19,110", true}, WaypointCase{"-33.9,-70.6", true},
                                           WaypointCase{"45.4642,9.19,0", true}, WaypointCase{"45,9,", false},
                                           WaypointCase{"45;9;110", false}, WaypointCase{"91,9,100", false},
                                           WaypointCase{"45,181,100", false}, WaypointCase{"45,9,-5", false},
                                           WaypointCase{"45,9,100,1", false}, WaypointCase{"45,9,1e3", false},
                                           WaypointCase{"45,9,nan", false}, WaypointCase{"", false}),
                         [](const ::testing::TestParamInfo<WaypointCase>& p) { return testing::nameFromText(p.param.text); });

// Metres on WGS84 by GeographicLib, the oracle (the simulator measures with the monitor's routine).
double oracleMetres(double lat1, double lon1, double lat2, double lon2) {
    double metres = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, metres);
    return metres;
}

// About 3.3 km north at 120 km/h, then east at 60 km/h.
std::vector<Waypoint> route() {
    return {{45.0, 9.0, 120.0}, {45.03, 9.0, 60.0}, {45.03, 9.02, std::nullopt}};
}

TEST(SimulatedDrive, EverySentenceChecksAndEveryFixIsNearTheRouteAtItsSpeed) {
    DriveOptions options;
    options.startUtc = 1767600000;  // 2026-01-05 08:00:00 UTC
    Drive drive(route(), options);
    int cycles = 0;
    double previousLat = 0.0, previousLon = 0.0;
    while (auto burst = drive.nextCycle()) {
        const double trueLat = drive.trueLatitude(), trueLon = drive.trueLongitude();
        ++cycles;
        std::size_t start = 0;
        int sentences = 0;
        while (start < burst->size()) {
            const std::size_t end = burst->find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_TRUE(checksumOK(burst->substr(start, end - start))) << burst->substr(start, end - start);
            start = end + 2;
            ++sentences;
        }
        EXPECT_EQ(sentences, 6);
        const GpsFix fix = fixFromNmea(*burst, false);
        if (cycles == 1) {
            EXPECT_NE(burst->find("$GPRMC,080000.00,A,"), std::string::npos) << *burst;
        }
        if (cycles > 1) {
            // The position printed for this second lies near where the vehicle was a second ago.
            EXPECT_LT(oracleMetres(fix.latitude, fix.longitude, previousLat, previousLon), 20.0);
        }
        EXPECT_GE(fix.signal, 10);
        previousLat = trueLat;
        previousLon = trueLon;
        if (cycles == 20) {
            EXPECT_NEAR(fix.speed, 120.0, 3.0);
        }
        if (cycles == 110) {
            EXPECT_NEAR(fix.speed, 60.0, 3.0);
        }
        ASSERT_LT(cycles, 1000);
    }
    // A cycle at the start, one a second, and one standing at the end.
    const double seconds = oracleMetres(45.0, 9.0, 45.03, 9.0) / (120.0 / 3.6) + oracleMetres(45.03, 9.0, 45.03, 9.02) / (60.0 / 3.6);
    EXPECT_EQ(cycles, static_cast<int>(std::ceil(seconds)) + 1);
    EXPECT_NEAR(drive.trueLatitude(), 45.03, 1e-9);
    EXPECT_NEAR(drive.trueLongitude(), 9.02, 1e-9);
}

// Each second the true position moves on by the leg's speed, measured on WGS84, in any heading
// and at any latitude.
TEST(SimulatedDrive, EveryHeadingIsDrivenAtItsSpeed) {
    struct Leg {
        double lat, lon, toLat, toLon;
    };
    for (const Leg leg : {Leg{45.0, 9.0, 45.03, 9.0}, Leg{45.0, 9.0, 45.0, 9.05}, Leg{45.0, 9.0, 45.02, 9.03},
                          Leg{45.03, 9.05, 45.0, 9.0}, Leg{60.0, 10.0, 60.0, 10.06}, Leg{-33.9, -70.6, -33.88, -70.64},
                          Leg{0.0, 0.0, 0.0, 0.03}}) {
        SCOPED_TRACE(::testing::Message() << leg.lat << "," << leg.lon << " to " << leg.toLat << "," << leg.toLon);
        Drive drive({{leg.lat, leg.lon, 100.0}, {leg.toLat, leg.toLon, std::nullopt}}, {});
        for (int second = 1; second <= 80; ++second) {
            ASSERT_TRUE(drive.nextCycle().has_value());
            EXPECT_NEAR(oracleMetres(leg.lat, leg.lon, drive.trueLatitude(), drive.trueLongitude()), second * 100.0 / 3.6, 0.002)
                << "second " << second;
        }
    }
}

// The speed changes at the waypoint itself: the second that passes it is driven at the first
// leg's speed up to the waypoint and at the next leg's speed on from it, and says the new speed.
TEST(SimulatedDrive, TheSpeedChangesAtTheWaypoint) {
    const double lat0 = 45.0, lon0 = 9.0, lat1 = 45.01, lon1 = 9.0, lat2 = 45.01, lon2 = 9.02;
    DriveOptions options;
    options.speedNoiseKmh = 0.0;
    Drive drive({{lat0, lon0, 130.0}, {lat1, lon1, 50.0}, {lat2, lon2, std::nullopt}}, options);
    const double firstLeg = oracleMetres(lat0, lon0, lat1, lon1);
    const double atWaypoint = firstLeg / (130.0 / 3.6);
    ASSERT_GT(atWaypoint - std::floor(atWaypoint), 0.2);  // the waypoint falls well inside a second
    for (int second = 1; second < static_cast<int>(atWaypoint) + 20; ++second) {
        const auto burst = drive.nextCycle();
        ASSERT_TRUE(burst.has_value());
        EXPECT_NEAR(fixFromNmea(*burst, false).speed, second - 1 < atWaypoint ? 130.0 : 50.0, 0.1) << second;
        const double lat = drive.trueLatitude(), lon = drive.trueLongitude();
        const double driven = second < atWaypoint ? oracleMetres(lat0, lon0, lat, lon) : firstLeg + oracleMetres(lat1, lon1, lat, lon);
        const double expected = second < atWaypoint ? second * 130.0 / 3.6 : firstLeg + (second - atWaypoint) * 50.0 / 3.6;
        EXPECT_NEAR(driven, expected, 0.002) << "second " << second;
    }
}

TEST(SimulatedDrive, ALoopGoesBackToTheStartAndOnAndTheSeedRepeatsTheDrive) {
    auto points = route();
    points.back().kmh = 90.0;
    DriveOptions options;
    options.loop = true;
    Drive a(points, options), b(points, options);
    double nearestToStart = 1e9;
    for (int i = 0; i < 400; ++i) {
        const auto burstA = a.nextCycle();
        ASSERT_TRUE(burstA.has_value());
        EXPECT_EQ(burstA, b.nextCycle());
        if (i > 150) nearestToStart = std::min(nearestToStart, oracleMetres(a.trueLatitude(), a.trueLongitude(), 45.0, 9.0));
    }
    EXPECT_LT(nearestToStart, 30.0);  // one second at 90 km/h is 25 m
}

TEST(SimulatedDrive, ARouteItCannotDriveIsRefused) {
    EXPECT_THROW(Drive({{45.0, 9.0, 100.0}}, {}), std::invalid_argument);
    EXPECT_THROW(Drive({{45.0, 9.0, std::nullopt}, {45.1, 9.0, 100.0}}, {}), std::invalid_argument);
    EXPECT_THROW(Drive({{45.0, 9.0, 100.0}, {45.0, 9.0, 100.0}}, {}), std::invalid_argument);
    // A leg at 0 km/h would never end.
    EXPECT_THROW(Drive({{45.0, 9.0, 0.0}, {45.1, 9.0, 100.0}}, {}), std::invalid_argument);
    EXPECT_THROW(Drive({{45.0, 9.0, 100.0}, {45.1, 9.0, 0.0}}, {.loop = true}), std::invalid_argument);
}

// Bad usage ends with status 2 and a message, as with the other tools; nothing is driven. Each run
// is bounded (--stdout, --cycles) should the program take the arguments.
TEST(SimProgram, BadUsageExitsWithTwo) {
    const std::string log = (kData / "nmea/drives/excerpt_reno_022524-023924.nmea").string();
    const char* const cases[] = {
        "drive 45,9,0 45.1,9 --stdout --cycles 3",            // a leg at 0 km/h
        "drive 45,9,100 45.1,9 --stdout --cycles 3 --noise inf",
        "drive 45,9,100 45.1,9 --stdout --cycles 3 --noise nan",
        "drive 45,9,100 45.1,9 --stdout --cycles 3 --noise 1e9",
        "drive 45,9,100 45.1,9 --stdout --cycles 3 --speedup 1e-300",
        "drive 45,9,100 45.1,9 --stdout --cycles 3 --speedup inf",
        "drive north 45.1,9 --stdout --cycles 3",
        "drive 45,9,100 --stdout --cycles 3",                 // one waypoint
        "drive 45,9,100 45.1,9 --stdout --fast",              // no such option
        "play",                                               // no log
    };
    testing::TempFolder scratch;
    const auto err = scratch.path() / "err.txt";
    for (const char* args : cases) {
        const std::string command = std::string(SECTAVEL_SIM_PROGRAM) + " " + args + " >/dev/null 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": status " << status;
        EXPECT_FALSE(readFile(err).empty()) << args;
    }
    EXPECT_EQ(std::system((std::string(SECTAVEL_SIM_PROGRAM) + " play " + log + " --speedup 0 >/dev/null 2>&1").c_str()) >> 8, 2);
}

// The program itself: prints its port, plays four 1 s cycles of the recorded drive, and ends,
// which the serial link sees as a port that vanished.
TEST(SimProgram, PlaysALogToTheSerialLinkThroughItsPort) {
    const std::string command = std::string(SECTAVEL_SIM_PROGRAM) + " play " +
                                (kData / "nmea/drives/excerpt_reno_022524-023924.nmea").string() +
                                " --speedup 2 --cycles 4";
    FILE* sim = popen(command.c_str(), "r");
    ASSERT_NE(sim, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, sim), nullptr);
    std::string path(line);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();

    testing::TempFolder folder;
    TermiosPort port(portEntriesFrom(testing::writePortsSection(folder.path(), 9, path)));
    SystemClock clock;
    SerialLink link(port, clock);
    ASSERT_TRUE(link.OpenCOMPort("com9:"));
    ASSERT_TRUE(link.SetupCOMPort());
    // The simulator hangs up only once its last cycle has been taken, so the last fix always
    // arrives, however long the reader leaves a burst queued.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.find("$GPRMC,022530,") == std::string::npos && port.present() &&
           std::chrono::steady_clock::now() < deadline)
        received += link.ReadCOMBlock();
    EXPECT_EQ(pclose(sim), 0);
    EXPECT_EQ(link.ReadCOMBlock(), "");
    EXPECT_FALSE(port.present());
    // The first burst may begin before the port is set up, which drops what is queued.
    for (const char* fix : {"$GPRMC,022526,", "$GPRMC,022528,", "$GPRMC,022530,"})
        EXPECT_NE(received.find(fix), std::string::npos) << fix;
}

// A drive without --loop ends after a bounded number of cycles: a leg slower than 1 km/h (1e-7
// km/h would be thousands of years of sentences) or longer than a day at its speed is refused.
TEST(SimulatedDrive, ALegThatWouldNotEndWithinADayIsRefused) {
    for (const double kmh : {1e-7, 0.5, 0.999}) {
        SCOPED_TRACE(kmh);
        EXPECT_THROW(Drive({{45.0, 9.0, kmh}, {45.1, 9.0, 100.0}}, {}), std::invalid_argument);
    }
    // 11 km at 1 km/h is 11 hours: driven; 40 km at 1 km/h is more than a day.
    EXPECT_NO_THROW(Drive({{45.0, 9.0, 1.0}, {45.1, 9.0, std::nullopt}}, {}));
    EXPECT_THROW(Drive({{45.0, 9.0, 1.0}, {45.36, 9.0, std::nullopt}}, {}), std::invalid_argument);
    EXPECT_THROW(Drive({{45.0, 9.0, 100.0}, {45.1, 9.0, 0.5}}, {.loop = true}), std::invalid_argument);

    // The program says so and writes nothing (bounded by timeout should it take the speed).
    testing::TempFolder scratch;
    const auto out = scratch.path() / "out.nmea", err = scratch.path() / "err.txt";
    const std::string command = "timeout 20 " + std::string(SECTAVEL_SIM_PROGRAM) + " drive 45,9,1e-7 45.1,9 --stdout >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(readFile(err).find("waypoint 1 has a speed below 1 km/h"), std::string::npos) << readFile(err);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

}  // namespace
}  // namespace sectavel::sim
