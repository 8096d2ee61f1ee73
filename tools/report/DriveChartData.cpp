#include "tools/report/DriveChartData.h"

#include <algorithm>

#include "tools/report/DriveGeometry.h"

namespace sectavel::report {

DriveSeries driveSeries(const DriveData& drive) {
    const auto& samples = drive.samples;
    DriveSeries series;
    series.t0 = samples.front().time;
    series.t1 = std::max(samples.back().time, series.t0 + 1.0 / 1440.0);
    for (const DriveSample& s : samples) {
        series.signal.emplace_back(s.time, std::clamp(s.signal, 0, 50));
        if (hasPosition(s)) {
            const double v = sampleSpeed(s, drive.mph);
            series.highest = std::max(series.highest, v);
            series.speed.emplace_back(std::pair{s.time, v});
        } else {
            series.speed.emplace_back(std::nullopt);
        }
    }
    return series;
}

}  // namespace sectavel::report
