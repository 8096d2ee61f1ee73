#pragma once

#include <cstdint>
#include <optional>

namespace sectavel {

// Where the sun stands, from the NOAA solar calculator's equations (Meeus, "Astronomical
// Algorithms": mean anomaly and longitude, equation of centre, apparent longitude, obliquity,
// equation of time), good to about a minute of sunrise and sunset between latitudes 72 S and
// 72 N. Positions in decimal degrees (north and east positive), times in UTC seconds since
// 1970-01-01.

// The sun's height above the horizon, in degrees, without refraction.
double sunElevationDegrees(double latitude, double longitude, std::int64_t unixSeconds);

// The height of the sun's centre at sunrise and sunset: the upper limb on the horizon, with the
// refraction of the standard atmosphere (-0.833 degrees).
inline constexpr double kSunriseElevationDegrees = -0.833;

// Between sunrise and sunset at the place: the sun's centre above kSunriseElevationDegrees.
// Under the midnight sun it is day all day; in the polar night, night all day.
bool sunIsUp(double latitude, double longitude, std::int64_t unixSeconds);

// Sunrise and sunset of one UTC day (days since 1970-01-01) at the place, in UTC seconds; nothing
// for a day on which the sun does not rise or set (polar day or night).
struct SunDay {
    std::optional<std::int64_t> sunrise;
    std::optional<std::int64_t> sunset;
    bool polarDay = false;    // the sun stays up the whole day
    bool polarNight = false;  // the sun stays down the whole day
};
SunDay sunDay(double latitude, double longitude, std::int64_t utcDay);

}  // namespace sectavel
