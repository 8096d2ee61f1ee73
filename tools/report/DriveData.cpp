#include "tools/report/DriveData.h"

#include "common/NumberText.h"

namespace sectavel {

std::optional<double> shownNumber(const std::string& text) {
    const auto value = parseWholeNumber(text);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

SectionVerdict sectionVerdict(const DriveSection& section) {
    const auto average = shownNumber(section.finalAverage);
    if (!average) return SectionVerdict::NoAverage;
    if (!IsWholeNumberText(section.limit)) return SectionVerdict::NoLimit;
    const auto limit = shownNumber(section.limit);
    return limit && *average > *limit ? SectionVerdict::Fined : SectionVerdict::WithinLimit;
}

bool sectionFined(const DriveSection& section) { return sectionVerdict(section) == SectionVerdict::Fined; }

double speedIn(double speed, bool fromMph, bool toMph) {
    if (fromMph == toMph) return speed;
    return toMph ? speed * 0.62 : speed / 0.62;
}

}  // namespace sectavel
