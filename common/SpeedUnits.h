#pragma once

namespace sectavel {

inline constexpr double kMphFactor = 0.62;  // km/h to mph, as the road signs are converted here
// mph back to km/h for a speed limit: not the reciprocal of kMphFactor, so a limit may drift by one
// over a round trip.
inline constexpr double kKmhFactor = 1.61;
inline constexpr double kKnotsToKmh = 1.852;
inline constexpr double kMetresPerSecondToKmh = 3.6;
// The statute mile, for distances and limits given in miles (an OpenStreetMap "maxspeed=50 mph").
inline constexpr double kKmPerMile = 1.609344;

// A speed in km/h in the display unit: km/h, or mph (km/h x kMphFactor) when mph is chosen.
// Every fix speed shown or compared with the limit is converted here.
constexpr double inDisplayUnit(double kmh, bool mph) { return mph ? kmh * kMphFactor : kmh; }

}  // namespace sectavel
