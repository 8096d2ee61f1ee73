// DistDirs_WGS84 against GeographicLib's geodesic inverse on the same lines: lines anywhere in
// Italy up to 1000 km, and the short steps the monitor measures once a second.
#include <benchmark/benchmark.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "geo/Geodesic.h"

namespace {

struct Line {
    double lat1, lon1, lat2, lon2;
};

constexpr std::size_t kLines = 4096;

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

const std::vector<Line>& italyLines() {
    static const std::vector<Line> lines = [] {
        const auto& g = GeographicLib::Geodesic::WGS84();
        std::mt19937_64 rng(0x5ec7a7e1);
        std::vector<Line> v;
        while (v.size() < kLines) {
            const Line l{uniform(rng, 36.0, 47.5), uniform(rng, 6.0, 19.0), uniform(rng, 36.0, 47.5),
                         uniform(rng, 6.0, 19.0)};
            double s12 = 0.0;
            g.Inverse(l.lat1, l.lon1, l.lat2, l.lon2, s12);
            if (s12 <= 1'000'000.0) v.push_back(l);
        }
        return v;
    }();
    return lines;
}

// One second at motorway speed: 20 to 45 m in any direction.
const std::vector<Line>& stepLines() {
    static const std::vector<Line> lines = [] {
        std::mt19937_64 rng(0x7a7e5ec1);
        std::vector<Line> v;
        while (v.size() < kLines) {
            const double lat = uniform(rng, 36.0, 47.5), lon = uniform(rng, 6.0, 19.0);
            const double metres = uniform(rng, 20.0, 45.0),
                         bearing = uniform(rng, 0.0, 2.0 * std::numbers::pi);
            const double dLat = metres * std::cos(bearing) / 111'132.0;
            const double dLon =
                metres * std::sin(bearing) / (111'320.0 * std::cos(lat * std::numbers::pi / 180.0));
            v.push_back({lat, lon, lat + dLat, lon + dLon});
        }
        return v;
    }();
    return lines;
}

template <const std::vector<Line>& (*Lines)()>
void BM_DistDirs_WGS84(benchmark::State& state) {
    const auto& lines = Lines();
    std::size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i];
        double dist = 0.0, faz = 0.0, baz = 0.0;
        sectavel::DistDirs_WGS84(l.lat1, l.lon1, l.lat2, l.lon2, dist, faz, baz);
        benchmark::DoNotOptimize(dist);
        benchmark::DoNotOptimize(faz);
        benchmark::DoNotOptimize(baz);
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<Line>& (*Lines)()>
void BM_GeographicLibInverse(benchmark::State& state) {
    const auto& lines = Lines();
    const auto& g = GeographicLib::Geodesic::WGS84();
    std::size_t i = 0;
    for (auto _ : state) {
        const Line& l = lines[i];
        double s12 = 0.0, azi1 = 0.0, azi2 = 0.0;
        g.Inverse(l.lat1, l.lon1, l.lat2, l.lon2, s12, azi1, azi2);
        benchmark::DoNotOptimize(s12);
        benchmark::DoNotOptimize(azi1);
        benchmark::DoNotOptimize(azi2);
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DistDirs_WGS84<italyLines>)->Name("DistDirs_WGS84/italy_upto_1000km");
BENCHMARK(BM_GeographicLibInverse<italyLines>)->Name("GeographicLib_Inverse/italy_upto_1000km");
BENCHMARK(BM_DistDirs_WGS84<stepLines>)->Name("DistDirs_WGS84/one_second_step");
BENCHMARK(BM_GeographicLibInverse<stepLines>)->Name("GeographicLib_Inverse/one_second_step");

}  // namespace

BENCHMARK_MAIN();
