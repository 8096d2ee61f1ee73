#pragma once

#include <cstdint>
#include <optional>

namespace sectavel {

// One position sample, as the monitor takes it from the NMEA parser or the GPS service.
struct GpsFix {
    double latitude = 0.0;   // decimal degrees, north positive; 0 when the sample has no position
    double longitude = 0.0;  // decimal degrees, east positive
    double course = 0.0;     // degrees over ground, clockwise from north
    double speed = 0.0;      // display unit: km/h, or mph (km/h x 0.62) when mph is chosen
    std::int32_t signal = 0; // 0, 10, 20, 30, 40 or 50 from the HDOP
    double hdop = 0.0;       // the HDOP itself; 0 when the receiver gave none
    // A receiver may leave speed or course empty (or a service answer without them): the monitor
    // then derives them from successive positions. speed and course hold 0 while unknown.
    bool speedKnown = true;
    bool courseKnown = true;
};

// One answer of the GPS service, in SI units: what the service knows, and no more.
struct GpsReading {
    double latitude = 0.0;               // decimal degrees, north positive
    double longitude = 0.0;              // decimal degrees, east positive
    std::optional<double> course;        // degrees over ground, clockwise from north, when known
    std::optional<double> speed;         // metres per second, when known
    std::int32_t signal = 0;             // 0, 10, 20, 30, 40 or 50 from the HDOP
    double hdop = 0.0;                   // the HDOP itself; 0 when the service gave none
    bool operator==(const GpsReading&) const = default;
};

// The monitor's fix from a reading of the GPS service: the speed in the display unit (0 when the
// service gave none), the course before kept when the service gave none.
GpsFix fixFromReading(const GpsReading& reading, bool mph, double courseBefore);

}  // namespace sectavel
