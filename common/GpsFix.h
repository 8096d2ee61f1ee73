#pragma once

#include <cstdint>

namespace sectavel {

// One position sample, as the NMEA parser or the GPS service produce it.
struct GpsFix {
    double latitude = 0.0;   // decimal degrees, north positive; 0 when the sample has no position
    double longitude = 0.0;  // decimal degrees, east positive
    double course = 0.0;     // degrees over ground, clockwise from north
    double speed = 0.0;      // display unit: km/h, or mph (km/h x 0.62) when mph is chosen
    std::int32_t signal = 0; // 0, 10, 20, 30, 40 or 50 from the HDOP
};

}  // namespace sectavel
