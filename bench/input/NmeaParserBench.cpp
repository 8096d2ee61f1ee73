// fixFromNmea on real receiver cycles: the monitor parses one such block per tick.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "input/NmeaParser.h"

namespace {

const std::string& driveText() {
    static const std::string text = [] {
        const std::string path =
            std::string(SECTAVEL_TEST_DATA) + "/nmea/drives/excerpt_reno_022524-023924.nmea";
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty()) {
            std::cerr << "cannot read " << path << "\n";
            std::exit(1);
        }
        return bytes;
    }();
    return text;
}

// The drive cut into receiver cycles, each from its $GPRMC to the next one (RMC, RMB, GGA, GSA,
// three GSV, GLL, BOD, two Garmin sentences, RTE: about 550 bytes).
const std::vector<std::string_view>& driveCycles() {
    static const std::vector<std::string_view> cycles = [] {
        std::vector<std::string_view> result;
        const std::string_view all(driveText());
        for (std::size_t at = all.find("$GPRMC"); at != std::string_view::npos;) {
            const std::size_t next = all.find("\n$GPRMC", at);
            result.push_back(all.substr(at, next == std::string_view::npos ? next : next + 1 - at));
            at = next == std::string_view::npos ? next : next + 1;
        }
        return result;
    }();
    return cycles;
}

void BM_FixFromNmea_DriveCycles(benchmark::State& state) {
    const auto& cycles = driveCycles();
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string_view block = cycles[i];
        benchmark::DoNotOptimize(sectavel::fixFromNmea(block, false));
        bytes += block.size();
        if (++i == cycles.size()) i = 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixFromNmea_DriveCycles);

// A block from a receiver that never falls silent: the whole 14-minute drive at once. Only the
// first GSA and RMC are read, so the cost must not grow with the block.
void BM_FixFromNmea_WholeDriveAsOneBlock(benchmark::State& state) {
    const std::string_view block(driveText());
    for (auto _ : state) benchmark::DoNotOptimize(sectavel::fixFromNmea(block, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixFromNmea_WholeDriveAsOneBlock);

}  // namespace

BENCHMARK_MAIN();
