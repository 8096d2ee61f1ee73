#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/GpsFix.h"

namespace sectavel {

// One block of NMEA text (what the receiver handed over: one cycle of its sentences) turned
// into the figures of one fix. Sentences of any talker count ("$GPRMC", "$GNRMC", "$BDGSA" ...).
//   - Position, speed and course from the block's first RMC (status A; its mode, where the
//     receiver gives one, not N). A block without any RMC takes its position from its first GGA
//     (fix quality above 0), else from its first GNS (a mode other than N), and its speed and
//     course from its first VTG.
//   - HDOP from the first GSA that gives one (a receiver of several satellite systems sends one
//     GSA per system in a cycle), else from the GGA or GNS; the signal from the HDOP's band.
//   - A position without any HDOP in the block: signal kNoDopSignal.
// The first sentence of a type is the one read, and only when its checksum holds; a later one
// does not stand in for it (but for a GSA that gives no HDOP). Construction never fails: fields
// stay 0 where the block gave nothing usable.
class CNMEAparser {
public:
    explicit CNMEAparser(std::string_view block);

    double latitude = 0.0;
    double longitude = 0.0;
    std::int32_t signal = 0;
    double hdop = 0.0;  // the HDOP the signal came from; 0 when the block gave none
    double speedKnots = 0.0;
    double course = 0.0;
    bool speedKnown = false;   // the receiver gave the speed; speedKnots is 0 when it did not
    bool courseKnown = false;  // the receiver gave the course; course is 0 when it did not
};

// The signal of a position that comes without any dilution of precision (a receiver that sends
// RMC alone): 40. The receiver vouches for the fix (status A), which is worth more than the
// usable floor of 30, but we cannot say it is locked well, so it stays below the 50 of an HDOP
// under 2. 40 is also the least that lets the monitor start an average (a lock), so a driver
// whose receiver sends RMC only gets sections and averages like any other.
inline constexpr std::int32_t kNoDopSignal = 40;

// Two upper-case hex digits of the XOR of every byte of text except "$".
std::string calcChecksum(std::string_view text);

// The checksum of sentence (body before the first "*", the two characters after it) holds,
// upper-case hex only.
bool checksumOK(std::string_view sentence);

// The monitor's intake: a fix from a block, speed in km/h or in mph (x 0.62); speedKnown and
// courseKnown say whether the receiver gave them.
GpsFix fixFromNmea(std::string_view block, bool mph);

}  // namespace sectavel
