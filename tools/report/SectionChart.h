#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/report/DriveData.h"
#include "tools/report/DriveGeometry.h"
#include "tools/report/ReportTexts.h"
#include "tools/report/SvgParts.h"

namespace sectavel::report {

// A section's card: its chart against the kilometres from its start (speed driven, average and
// suggested speed shown, the limit, the stretches above it, the gantries), a legend and the
// journey record written at its end. number counts from 1.
std::string sectionChart(const Layout& L, const DriveData& drive, const SectionView& view, std::size_t number,
                         const std::vector<double>& km, const Texts& tx);

// The journey record written at a section's end, told in figures in the page's language: when
// the stretch began and ended, its distance (whole km, as the journal keeps it) and its average
// (none for a stretch left before its end gantry).
std::string recordFigures(const DriveSection& section, const Texts& tx);

}  // namespace sectavel::report
