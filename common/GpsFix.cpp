#include "common/GpsFix.h"

#include "common/SpeedUnits.h"

namespace sectavel {

GpsFix fixFromReading(const GpsReading& reading, bool mph, double courseBefore) {
    GpsFix fix;
    fix.latitude = reading.latitude;
    fix.longitude = reading.longitude;
    fix.course = reading.course.value_or(courseBefore);
    fix.speed = inDisplayUnit(reading.speed.value_or(0.0) * kMetresPerSecondToKmh, mph);
    fix.signal = reading.signal;
    fix.hdop = reading.hdop;
    return fix;
}

}  // namespace sectavel
