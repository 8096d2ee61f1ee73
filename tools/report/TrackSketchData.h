#pragma once

#include <vector>

#include "tools/report/DriveData.h"

namespace sectavel::report {

// What the track's sketch draws: every sample with a position, in order, and their bounds.
struct TrackPoints {
    std::vector<const DriveSample*> fixes;
    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
};

TrackPoints trackPoints(const DriveData& drive);

}  // namespace sectavel::report
