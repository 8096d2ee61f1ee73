// The NMEA intake on any block of bytes: the fix is always usable by the monitor.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/SpeedUnits.h"
#include "fuzz/FuzzCheck.h"
#include "input/NmeaParser.h"

using sectavel::fuzz::require;

namespace {

bool finiteFix(const sectavel::GpsFix& fix) {
    return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::isfinite(fix.course) &&
           std::isfinite(fix.speed);
}

bool inBandTable(std::int32_t signal) {
    return signal >= 0 && signal <= 50 && signal % 10 == 0;
}

// The block with the checksums of its first $GPGSA and first $GPRMC made to match, so that
// changes to their fields reach the field readers instead of failing the checksum.
std::string withMatchingChecksums(std::string block) {
    for (const std::string_view tag : {"$GPGSA", "$GPRMC"}) {
        const std::size_t at = block.find(tag);
        if (at == std::string::npos) continue;
        const std::size_t star = block.find('*', at);
        if (star == std::string::npos) continue;
        const std::string checksum = sectavel::calcChecksum(std::string_view(block).substr(at, star - at));
        block.replace(star + 1, std::min<std::size_t>(2, block.size() - star - 1), checksum);
    }
    return block;
}

void checkIntake(std::string_view block) {
    const sectavel::GpsFix kmh = sectavel::fixFromNmea(block, false);
    const sectavel::GpsFix mph = sectavel::fixFromNmea(block, true);
    require(finiteFix(kmh) && finiteFix(mph), "every number of a fix is finite");
    require(inBandTable(kmh.signal), "the signal is one of 0, 10, 20, 30, 40, 50");
    require(kmh.latitude == mph.latitude && kmh.longitude == mph.longitude && kmh.course == mph.course &&
                kmh.signal == mph.signal,
            "the unit changes the speed only");
    require(mph.speed == kmh.speed * sectavel::kMphFactor, "mph is km/h x 0.62");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    checkIntake(block);
    checkIntake(withMatchingChecksums(std::string(block)));

    // A body followed by "*" and its own checksum passes the check.
    const std::string body(block.substr(0, block.find('*')));
    const std::string checksum = sectavel::calcChecksum(body);
    require(checksum.size() == 2 && checksum.find_first_not_of("0123456789ABCDEF") == std::string::npos,
            "a checksum is two upper-case hex digits");
    require(sectavel::checksumOK(body + "*" + checksum), "a sentence with its own checksum passes");
    return 0;
}
