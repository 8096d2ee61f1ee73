#pragma once

#include <cstdint>
#include <string>

namespace sectavel {

// Text for sugg2km: the speed to hold over the look-ahead distance so that the average over
// the whole stretch comes back to the limit, never above the limit (speedAdvised): with time in
// hand, or the average back under the limit whatever the speed, the advice is the limit. average: the integer shown in Label1; seconds:
// since averaging began; distance: next-gantry distance in the display unit (km or miles);
// totalDistanceKm: distance so far; limit: the speed limit in the display unit.
std::string suggestedSpeed(std::int64_t average, double seconds, double distance, double totalDistanceKm,
                           std::int32_t limit, bool mph);

// Text for sugg2min: the next-gantry distance (km) as shown, "> 2" or ">1.24" beyond the
// look-ahead cap, else one decimal with the locale's separator (miles in mph mode).
std::string nextGantryDistanceText(double distanceKm, bool mph);

}  // namespace sectavel
