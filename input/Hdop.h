#pragma once

#include <cstdint>

namespace sectavel {

// Quality figure from the horizontal dilution of precision, for the NMEA path and the GPS
// service path alike: 0 < h < 2 -> 50; 2 <= h < 4 -> 40; 4 <= h < 7 -> 30; 7 <= h < 9 -> 20;
// 9 <= h < 21 -> 10; h >= 21, h <= 0 or not a number -> 0.
std::int32_t signalFromHdop(double hdop);

}  // namespace sectavel
