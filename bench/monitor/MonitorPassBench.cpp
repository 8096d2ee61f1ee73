// One monitor pass as the program runs it once a second: parse the receiver's newest block (a
// real 1 Hz cycle of a recorded drive), run the tick, and search the gantry list for a passage
// and for the next gantry ahead.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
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

// Gantry rows for the measurement only: `extra` rows, half of them within a few kilometres of
// the drive (so the geodesic routine runs for them), half spread over a wide box, ahead of the
// built-in rows.
GantryList benchList(std::size_t extra, double nearLat, double nearLon) {
    GantryList list;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> nearby(-0.05, 0.05), wide(-5.0, 5.0), heading(0.0, 359.0);
    for (std::size_t i = 0; i < extra; ++i) {
        const bool close = i % 2 == 0;
        const double lat = nearLat + (close ? nearby(rng) : wide(rng));
        const double lon = nearLon + (close ? nearby(rng) : wide(rng));
        char row[96];
        std::snprintf(row, sizeof row, "%.6f;%.6f;%d;%d", lon, lat, static_cast<int>(heading(rng)),
                      static_cast<int>(i % 3 != 0));
        list.append(row);
    }
    for (const std::string& row : builtinGantryRows()) list.append(row);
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

    explicit Rig(std::size_t extraRows) {
        std::filesystem::create_directories(platform.programFolder);
        form.FormCreate();
        form.Image2.setVisible(true);  // automatic search on: the passage search runs on every sample
        form.state.RadarFrame = 1;
        form.state.LastMatchedGantry = -1;
        form.gantries = benchList(extraRows, 39.43, -120.03);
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
BENCHMARK(BM_MonitorPass)->Arg(0)->Arg(352)->Arg(5000);

void BM_GantrySearches(benchmark::State& state) {
    const GantryList list = benchList(static_cast<std::size_t>(state.range(0)), 39.43, -120.03);
    GpsFix fix{39.43, -120.03, 10.0, 100.0, 50};
    int last = -1;
    bool passing = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findPassedGantry(list, fix, last, passing));
        benchmark::DoNotOptimize(distanceToNextGantry(list, fix));
    }
    state.counters["rows"] = static_cast<double>(list.size());
}
BENCHMARK(BM_GantrySearches)->Arg(0)->Arg(352)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
