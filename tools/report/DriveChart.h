#pragma once

#include <string>
#include <vector>

#include "tools/report/DriveData.h"
#include "tools/report/DriveGeometry.h"
#include "tools/report/ReportTexts.h"
#include "tools/report/SvgParts.h"

namespace sectavel::report {

// The whole drive's card: the speed driven and the signal against the time, the monitored
// sections as bands (red where fined). For a drive with samples.
std::string driveChart(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx);

}  // namespace sectavel::report
