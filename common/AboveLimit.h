#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sectavel {

// The one rule for "above the limit": how the average shown stands against the speed-limit box,
// as the monitor's status light and alarm apply it and as the replay's table, the drive's page and
// its track tell it afterwards. Both texts are read as whole numbers (parseWholeNumber: blanks
// around and a sign allowed, so "-0" is a limit of 0 and " 130" one of 130), both in the unit
// they are shown in. An average that is not above 0 ("0" right after a start, "" before) is none
// yet; a limit that does not read is none; above is strictly above (130 against 130 is not).
enum class LimitStanding { Above, NotAbove, NoAverage, NoLimit };
LimitStanding averageAgainstLimit(std::string_view average, std::string_view limit);

// The limit as the rule reads it; none when the box does not hold a whole number.
std::optional<std::int32_t> speedLimitValue(std::string_view limit);

// The one rule for the speed advised to bring the average back to the limit: never above the
// limit in force. Where the speed that would bring it back over the look-ahead is higher, or where
// none is needed (the average is back under the limit at the look-ahead point whatever the
// speed: `computed` empty), the advice is the limit itself; a limit below 0 is taken as 0.
std::int64_t speedAdvised(std::optional<std::int64_t> computed, std::int32_t limit);

// The same rule on the texts a window showed (a drive recorded before it applied the rule): the
// advice text against the limit box as averageAgainstLimit reads it. A whole number above the
// limit, or an advice beyond the highest speed shown (">400", ">250"), becomes the limit's
// number; anything else (no advice, no limit that reads) is left as it is.
std::string adviceWithinLimit(std::string_view advice, std::string_view limit);

}  // namespace sectavel
