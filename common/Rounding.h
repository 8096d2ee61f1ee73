#pragma once

#include <cstdint>

namespace sectavel {

// Nearest whole number, exact halves toward +infinity (2.5 -> 3, -2.5 -> -2).
// Every rounding of a speed, an average, a bar value, a distance or a limit uses it.
// NaN gives 0; values beyond the 64-bit range saturate.
std::int64_t roundHalfUp(double x);

// |a - b| in milliseconds, for two date-times given as day counts.
double timeSpanMs(double a, double b);

inline constexpr double kMsPerDay = 86'400'000.0;

}  // namespace sectavel
