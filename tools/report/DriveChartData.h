#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "tools/report/DriveData.h"

namespace sectavel::report {

// What the chart of the whole drive draws, against the local time (day counts): the speed driven
// in the drive's unit (missing where the fix had no position), the signal (0-50) and the span.
struct DriveSeries {
    double t0 = 0.0, t1 = 0.0;  // at least a minute apart
    double highest = 0.0;       // the highest speed driven
    std::vector<std::optional<std::pair<double, double>>> speed;
    std::vector<std::pair<double, int>> signal;
};

// The series of a drive that has samples.
DriveSeries driveSeries(const DriveData& drive);

}  // namespace sectavel::report
