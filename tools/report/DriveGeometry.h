#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/DriveData.h"

// What the drive's charts, track and summary read out of the samples: the fixes, the distance
// driven, the speeds in the drive's unit, tidy scales, and the samples each section covers.

namespace sectavel::report {

bool hasPosition(const DriveSample& s);
// The fixes of the track: the usable ones, each once (a pass on a block the receiver did not
// renew sees the same fix again).
std::vector<const DriveSample*> trackFixes(const std::vector<DriveSample>& samples);
// Kilometres driven up to each sample, summed over the usable fixes; a jump faster than any car
// (a position lost and found far away) is not counted.
std::vector<double> odometer(const std::vector<DriveSample>& samples);
// Whether a section covered this sample.
bool within(const DriveSection& section, const DriveSample& s);
double sampleSpeed(const DriveSample& s, bool mph);
// A number shown on the window (average, limit, suggestion) in the unit mph says.
std::optional<double> sampleNumber(const std::string& text, bool sampleMph, bool mph);
// A tidy step for about `count` ticks over span: 1, 2, 5 times a power of ten.
double niceStep(double span, int count);
// The top of a speed scale that holds highest.
double speedCeiling(double highest);

// A section and the samples inside it.
struct SectionView {
    const DriveSection* section;
    std::size_t first = 0, last = 0;  // samples inside it
    bool hasSamples = false;
};

std::vector<SectionView> sectionViews(const DriveData& drive);

}  // namespace sectavel::report
