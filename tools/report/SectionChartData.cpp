#include "tools/report/SectionChartData.h"

#include <algorithm>

#include "common/AboveLimit.h"

namespace sectavel::report {

SectionSeries sectionSeries(const DriveData& drive, const SectionView& view, const std::vector<double>& km) {
    const DriveSection& section = *view.section;
    const bool mph = drive.mph;
    SectionSeries series;
    const double origin = km[view.first];
    double length = km[view.last] - origin;
    series.limit = sampleNumber(section.limit, section.mph, mph);
    double highest = series.limit.value_or(0.0);
    bool aboveOpen = false;  // a stretch above the limit has begun at aboveFrom
    double aboveFrom = 0.0;
    for (std::size_t i = view.first; i <= view.last; ++i) {
        const DriveSample& s = drive.samples[i];
        const double x = km[i] - origin;
        if (hasPosition(s)) {
            const double v = sampleSpeed(s, mph);
            series.speed.emplace_back(std::pair{x, v});
            highest = std::max(highest, v);
        } else {
            series.speed.emplace_back(std::nullopt);
        }
        const auto average = sampleNumber(s.average, s.mph, mph);
        if (average && *average > 0) {
            series.average.emplace_back(std::pair{x, *average});
            highest = std::max(highest, *average);
        } else {
            series.average.emplace_back(std::nullopt);
        }
        const bool above = averageAgainstLimit(s.average, s.limit) == LimitStanding::Above;
        if (above && !aboveOpen) {
            aboveOpen = true;
            aboveFrom = x;
        }
        if (!above && aboveOpen) {
            series.aboveSpans.emplace_back(aboveFrom, x);
            aboveOpen = false;
        }
        // A drive recorded before the advice kept to the limit is drawn as the window shows it now.
        const auto suggestion = sampleNumber(adviceWithinLimit(s.suggested, s.limit), s.mph, mph);
        if (suggestion) {
            series.suggested.emplace_back(std::pair{x, *suggestion});
            highest = std::max(highest, *suggestion);
        } else {
            series.suggested.emplace_back(std::nullopt);
        }
    }
    if (aboveOpen) series.aboveSpans.emplace_back(aboveFrom, length);
    if (length < 0.1) length = 0.1;
    series.length = length;
    series.highest = highest;
    return series;
}

}  // namespace sectavel::report
