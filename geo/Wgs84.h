#pragma once

#include <numbers>

// The WGS84 ellipsoid, on which every receiver gives its positions; each figure is written here
// once.

namespace sectavel::wgs84 {

inline constexpr double kSemiMajorAxisMetres = 6378137.0;
inline constexpr double kSemiMajorAxisKm = kSemiMajorAxisMetres / 1000.0;
inline constexpr double kFlattening = 1.0 / 298.257223563;
inline constexpr double kEccentricitySquared = kFlattening * (2.0 - kFlattening);
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace sectavel::wgs84
