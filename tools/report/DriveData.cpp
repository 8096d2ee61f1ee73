#include "tools/report/DriveData.h"

#include "common/NumberText.h"

namespace sectavel {

std::optional<double> shownNumber(const std::string& text) {
    const auto value = parseWholeNumber(text);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

bool sectionFined(const DriveSection& section) {
    const auto average = shownNumber(section.finalAverage);
    const auto limit = shownNumber(section.limit);
    return average && limit && *average > *limit;
}

double speedIn(double speed, bool fromMph, bool toMph) {
    if (fromMph == toMph) return speed;
    return toMph ? speed * 0.62 : speed / 0.62;
}

}  // namespace sectavel
