#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "tools/report/DriveData.h"
#include "tools/report/DriveGeometry.h"

namespace sectavel::report {

// What a section's chart draws, against the kilometres from the section's start, in the drive's
// unit: the speed driven, the average and the suggested speed shown (missing where none was),
// the stretches where the average shown was above the limit, the limit, and the highest speed.
struct SectionSeries {
    double length = 0.0;  // km from the first sample to the last, at least 0.1
    std::optional<double> limit;
    double highest = 0.0;
    std::vector<std::optional<std::pair<double, double>>> speed, average, suggested;
    std::vector<std::pair<double, double>> aboveSpans;  // from km, to km
};

// The series of a section that has samples.
SectionSeries sectionSeries(const DriveData& drive, const SectionView& view, const std::vector<double>& km);

}  // namespace sectavel::report
