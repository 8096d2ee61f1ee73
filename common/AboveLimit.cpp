#include "common/AboveLimit.h"

#include "common/NumberText.h"

namespace sectavel {

std::optional<std::int32_t> speedLimitValue(std::string_view limit) { return parseWholeNumber(limit); }

LimitStanding averageAgainstLimit(std::string_view average, std::string_view limit) {
    const std::int32_t shown = parseWholeNumber(average).value_or(0);
    if (shown <= 0) return LimitStanding::NoAverage;
    const auto value = speedLimitValue(limit);
    if (!value) return LimitStanding::NoLimit;
    return shown > *value ? LimitStanding::Above : LimitStanding::NotAbove;
}

}  // namespace sectavel
