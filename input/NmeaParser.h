#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/GpsFix.h"

namespace sectavel {

// One block of NMEA text (what the receiver handed over) turned into the figures of one fix.
// Reads the first $GPGSA (HDOP only) and the first $GPRMC of the block; everything else is
// ignored. Construction never fails: fields stay 0 where the block gave nothing usable.
class CNMEAparser {
public:
    explicit CNMEAparser(std::string_view block);

    double latitude = 0.0;
    double longitude = 0.0;
    std::int32_t signal = 0;
    double speedKnots = 0.0;
    double course = 0.0;
};

// Two upper-case hex digits of the XOR of every byte of text except "$".
std::string calcChecksum(std::string_view text);

// The checksum of sentence (body before the first "*", the two characters after it) holds,
// upper-case hex only.
bool checksumOK(std::string_view sentence);

// The monitor's intake: a fix from a block, speed in km/h or in mph (x 0.62).
GpsFix fixFromNmea(std::string_view block, bool mph);

}  // namespace sectavel
