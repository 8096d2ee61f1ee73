// One monitor pass as the program runs it once a second: parse the receiver's newest block (a
// real 1 Hz cycle of a recorded drive), run the tick, and search the gantry list for a passage
// and for the next gantry ahead.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "gantries/GantryDetection.h"
#include "platform/testing/FakeDevices.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"

namespace {

using namespace sectavel;

std::vector<std::string> driveCycles() {
    const std::string path = std::string(SECTAVEL_TEST_DATA) + "/nmea/drives/excerpt_reno_022524-023924.nmea";
    std::ifstream in(path, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (all.empty()) {
        std::cerr << "cannot read " << path << "\n";
        std::exit(1);
    }
    std::vector<std::string> cycles;
    for (std::size_t at = all.find("$GPRMC"); at != std::string::npos;) {
        const std::size_t next = all.find("\n$GPRMC", at);
        cycles.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return cycles;
}

// Position and course of a receiver cycle, from its $GPRMC sentence.
struct DrivePoint {
    double longitude, latitude, course;
};

DrivePoint pointOf(const std::string& cycle) {
    std::vector<std::string> f;
    std::stringstream in(cycle.substr(0, cycle.find('*')));
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    const auto degrees = [](const std::string& text, int degreeDigits, bool negative) {
        const double value = std::stod(text.substr(0, static_cast<std::size_t>(degreeDigits))) +
                             std::stod(text.substr(static_cast<std::size_t>(degreeDigits))) / 60.0;
        return negative ? -value : value;
    };
    return {degrees(f[5], 3, f[6] == "W"), degrees(f[3], 2, f[4] == "S"), std::stod(f[8])};
}

std::string rowText(double lon, double lat, double heading, int kind) {
    char row[96];
    std::snprintf(row, sizeof row, "%.6f;%.6f;%d;%d", lon, lat, static_cast<int>(std::fmod(heading + 360.0, 360.0)), kind);
    return row;
}

// Gantry rows as an import of a whole country gives them, `total` rows with the built-in table
// at the end. Sections lie along roads: a start row and an end row a few kilometres further on
// for each carriageway (the other carriageway's pair 30 m aside, the other way round), spread
// over a box the size of Italy (11.9 by 10.5 degrees) centred on the recorded drive. Two sections
// stand on the drive's own road, so that the searches find gantries on the way.
GantryList benchList(std::size_t total, const std::vector<std::string>& cycles) {
    GantryList list;
    const auto& builtin = builtinGantryRows();
    const std::size_t extra = total > builtin.size() ? total - builtin.size() : 0;
    std::vector<std::string> rows;
    const auto section = [&rows](double lon1, double lat1, double lon2, double lat2, double heading) {
        const double aside = 0.0003;
        rows.push_back(rowText(lon1, lat1, heading, 1));
        rows.push_back(rowText(lon2, lat2, heading, 0));
        rows.push_back(rowText(lon2 + aside, lat2 + aside, heading + 180.0, 1));
        rows.push_back(rowText(lon1 + aside, lat1 + aside, heading + 180.0, 0));
    };
    if (extra >= 8) {
        for (const auto& [from, to] : {std::pair{40, 160}, std::pair{220, 380}}) {
            const DrivePoint a = pointOf(cycles[static_cast<std::size_t>(from)]);
            const DrivePoint b = pointOf(cycles[static_cast<std::size_t>(to)]);
            section(a.longitude, a.latitude, b.longitude, b.latitude, a.course);
        }
    }
    const DrivePoint centre = pointOf(cycles.front());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(centre.longitude - 5.95, centre.longitude + 5.95),
        lat(centre.latitude - 5.25, centre.latitude + 5.25), bearing(0.0, 360.0), length(2.0, 20.0);
    while (rows.size() + 4 <= extra) {
        const double lon1 = lon(rng), lat1 = lat(rng), heading = bearing(rng), km = length(rng);
        const double rad = heading * std::numbers::pi / 180.0;
        const double lat2 = lat1 + km * std::cos(rad) / 111.0;
        const double lon2 = lon1 + km * std::sin(rad) / (111.0 * std::cos(lat1 * std::numbers::pi / 180.0));
        section(lon1, lat1, lon2, lat2, heading);
    }
    while (rows.size() < extra) rows.push_back(rowText(lon(rng), lat(rng), bearing(rng), 1));
    // An import lists its rows by way, not by place.
    std::shuffle(rows.begin(), rows.end(), rng);
    for (std::string& row : rows) list.append(std::move(row));
    for (const std::string& row : builtin) list.append(row);
    return list;
}

struct Rig {
    testing::SimClock clock;
    testing::CountingEventPump pump;
    testing::RecordingSoundPlayer sound;
    testing::FakeDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, std::filesystem::temp_directory_path() / "sectavel-bench"};
    testing::FakeDeviceSet devices;
    TForm1 form{platform, devices.devices};
    std::vector<std::string> cycles = driveCycles();

    explicit Rig(std::size_t totalRows) {
        std::filesystem::create_directories(platform.programFolder);
        form.FormCreate();
        form.Image2.setVisible(true);  // automatic search on: the passage search runs on every sample
        form.state.RadarFrame = 1;
        form.state.LastMatchedGantry = -1;
        form.gantries = benchList(totalRows, cycles);
    }
};

void BM_MonitorPass(benchmark::State& state) {
    Rig rig(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        rig.clock.advanceMs(1000);
        rig.form.receiver.offer(rig.cycles[i++ % rig.cycles.size()]);
        rig.form.Timer1Timer();
        benchmark::DoNotOptimize(rig.form.findPassedGantry());
        benchmark::DoNotOptimize(rig.form.distanceToNextGantry());
    }
    state.counters["rows"] = static_cast<double>(rig.form.gantries.size());
}
BENCHMARK(BM_MonitorPass)->Arg(7)->Arg(360)->Arg(5000)->Arg(50000);

void BM_GantrySearches(benchmark::State& state) {
    const std::vector<std::string> cycles = driveCycles();
    const GantryList list = benchList(static_cast<std::size_t>(state.range(0)), cycles);
    const DrivePoint at = pointOf(cycles[100]);
    GpsFix fix{at.latitude, at.longitude, at.course, 100.0, 50};
    int last = -1;
    bool passing = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findPassedGantry(list, fix, last, passing));
        benchmark::DoNotOptimize(distanceToNextGantry(list, fix));
    }
    state.counters["rows"] = static_cast<double>(list.size());
}
BENCHMARK(BM_GantrySearches)->Arg(7)->Arg(360)->Arg(5000)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
