#include "common/AboveLimit.h"

#include "common/NumberText.h"

namespace sectavel {

std::optional<std::int32_t> speedLimitValue(std::string_view limit) { return parseWholeNumber(limit); }

std::int64_t speedAdvised(std::optional<std::int64_t> computed, std::int32_t limit) {
    const std::int64_t ceiling = limit < 0 ? 0 : limit;
    if (!computed || *computed > ceiling) return ceiling;
    return *computed;
}

std::string adviceWithinLimit(std::string_view advice, std::string_view limit) {
    const auto value = speedLimitValue(limit);
    if (!value) return std::string(advice);
    std::optional<std::int64_t> computed;
    if (const auto number = parseWholeNumber(advice)) {
        computed = *number;
    } else if (advice.empty() || advice.front() != '>') {
        return std::string(advice);  // no advice was shown
    }
    return std::to_string(speedAdvised(computed, *value));
}

LimitStanding averageAgainstLimit(std::string_view average, std::string_view limit) {
    const std::int32_t shown = parseWholeNumber(average).value_or(0);
    if (shown <= 0) return LimitStanding::NoAverage;
    const auto value = speedLimitValue(limit);
    if (!value) return LimitStanding::NoLimit;
    return shown > *value ? LimitStanding::Above : LimitStanding::NotAbove;
}

}  // namespace sectavel
