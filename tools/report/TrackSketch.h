#pragma once

#include <string>
#include <vector>

#include "tools/report/DriveData.h"
#include "tools/report/DriveGeometry.h"
#include "tools/report/ReportTexts.h"
#include "tools/report/SvgParts.h"

namespace sectavel::report {

// The track's card: a sketch of the fixes on a local projection with the monitored sections in
// colour (red where fined), a scale bar, and each section's start and end linked to OpenStreetMap.
std::string trackSketch(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx);

}  // namespace sectavel::report
