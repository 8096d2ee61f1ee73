#include "tools/report/DriveData.h"

#include "common/AboveLimit.h"
#include "common/NumberText.h"
#include "common/SpeedUnits.h"

namespace sectavel {

std::optional<double> shownNumber(const std::string& text) {
    const auto value = parseWholeNumber(text);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

SectionVerdict sectionVerdict(const DriveSection& section) {
    if (section.leftBeforeEnd) return SectionVerdict::LeftBeforeEnd;
    switch (averageAgainstLimit(section.finalAverage, section.limit)) {
        case LimitStanding::Above: return SectionVerdict::Fined;
        case LimitStanding::NotAbove: return SectionVerdict::WithinLimit;
        case LimitStanding::NoAverage: return SectionVerdict::NoAverage;
        case LimitStanding::NoLimit: return SectionVerdict::NoLimit;
    }
    return SectionVerdict::NoLimit;
}

bool sectionFined(const DriveSection& section) { return sectionVerdict(section) == SectionVerdict::Fined; }

double speedIn(double speed, bool fromMph, bool toMph) {
    if (fromMph == toMph) return speed;
    return toMph ? speed * kMphFactor : speed / kMphFactor;
}

}  // namespace sectavel
