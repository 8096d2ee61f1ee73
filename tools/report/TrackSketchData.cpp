#include "tools/report/TrackSketchData.h"

#include <algorithm>

#include "tools/report/DriveGeometry.h"

namespace sectavel::report {

TrackPoints trackPoints(const DriveData& drive) {
    TrackPoints track;
    for (const DriveSample& s : drive.samples)
        if (hasPosition(s)) track.fixes.push_back(&s);
    for (const DriveSample* s : track.fixes) {
        track.latMin = std::min(track.latMin, s->latitude);
        track.latMax = std::max(track.latMax, s->latitude);
        track.lonMin = std::min(track.lonMin, s->longitude);
        track.lonMax = std::max(track.lonMax, s->longitude);
    }
    return track;
}

}  // namespace sectavel::report
