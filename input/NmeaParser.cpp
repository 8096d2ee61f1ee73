#include "input/NmeaParser.h"

#include <cmath>
#include <optional>

#include "common/NumberText.h"
#include "common/SpeedUnits.h"
#include "common/SplitString.h"
#include "input/Hdop.h"
#include "input/NmeaSentence.h"

namespace sectavel {
namespace {

// A field index beyond the end of the sentence reads as an empty field. The last field carries
// the checksum tail ("W*6A"), so a number there does not convert.
std::string_view field(const StringArray& fields, std::size_t index) {
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
}

// A letter field (a mode, a status) without the checksum tail that follows the last one.
std::string_view letters(const StringArray& fields, std::size_t index) {
    const std::string_view text = field(fields, index);
    return text.substr(0, text.find('*'));
}

// The fields of the block's first sentence of the type, when its checksum holds.
std::optional<StringArray> firstSentence(std::string_view block, std::string_view type) {
    const std::string_view sentence = findNmeaSentence(block, type);
    if (sentence.empty() || !checksumOK(sentence)) return std::nullopt;
    return SplitString(sentence, ',');
}

// ddmm.mmmm (latitude) or dddmm.mmmm (longitude) to decimal degrees: the degrees are what stands
// before the two minute digits that precede the first ".". Without a "." or with fewer than three
// characters before it there are no degrees.
std::optional<double> degreesFromDegreeMinutes(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos || point < 3) return std::nullopt;
    const auto degrees = parseReal(text.substr(0, point - 2));
    if (!degrees) return std::nullopt;
    const auto minutes = parseReal(text.substr(point - 2));
    if (!minutes) return std::nullopt;
    // Degrees and minutes that are numbers each may still add up beyond the largest double.
    const double value = *degrees + *minutes / 60.0;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A position from four fields (latitude, its hemisphere, longitude, its hemisphere), stored
// whole or not at all: a latitude without its longitude would put the car on the Greenwich
// meridian, hundreds of kilometres away, and freeze the average.
bool readPosition(const StringArray& fields, std::size_t at, CNMEAparser& parser) {
    for (std::size_t index = at; index < at + 4; ++index)
        if (field(fields, index).empty()) return false;
    const auto latitude = degreesFromDegreeMinutes(field(fields, at));
    const auto longitude = degreesFromDegreeMinutes(field(fields, at + 2));
    if (!latitude || !longitude) return false;
    parser.latitude = field(fields, at + 1) == "N" ? *latitude : -*latitude;
    parser.longitude = field(fields, at + 3) == "E" ? *longitude : -*longitude;
    return true;
}

// Knots that stay finite once turned into km/h: an infinite speed would poison every average.
std::optional<double> knots(std::string_view text) {
    const auto speed = parseReal(text);
    if (!speed || !std::isfinite(*speed * kKnotsToKmh)) return std::nullopt;
    return speed;
}

// The HDOP of the first GSA that gives one: a receiver of several satellite systems sends one
// GSA per system, and one of them may leave it empty. A GSA whose checksum fails ends the search.
std::optional<double> gsaHdop(std::string_view block) {
    std::size_t at = 0;
    for (std::string_view sentence = findNmeaSentence(block, "GSA", 0, &at); !sentence.empty();
         sentence = findNmeaSentence(block, "GSA", at + 1, &at)) {
        if (!checksumOK(sentence)) return std::nullopt;
        if (const auto hdop = parseReal(field(SplitString(sentence, ','), 16))) return hdop;
    }
    return std::nullopt;
}

// Field 8 of a GGA or a GNS.
std::optional<double> fixSentenceHdop(const std::optional<StringArray>& fields) {
    return fields ? parseReal(field(*fields, 8)) : std::nullopt;
}

// Position, course and speed from the first RMC. A failure ends the step; whatever was stored
// before it stays. True when a position was stored.
bool readRmc(const StringArray& fields, CNMEAparser& parser) {
    // NMEA 2.3 adds the mode (field 12): N, data not valid, whatever the status says.
    if (field(fields, 2) != "A" || letters(fields, 12) == "N") return false;
    if (!readPosition(fields, 3, parser)) return false;
    if (const std::string_view courseText = field(fields, 8); !courseText.empty()) {
        const auto course = parseReal(courseText);
        if (!course) return true;
        parser.course = *course;
        parser.courseKnown = true;
    }
    if (const std::string_view speedText = field(fields, 7); !speedText.empty()) {
        const auto speed = knots(speedText);
        if (!speed) return true;
        parser.speedKnots = *speed;
        parser.speedKnown = true;
    }
    return true;
}

// Position from a GGA (fix quality, field 6, above 0) or a GNS (a mode letter, field 6, other
// than N for one of the satellite systems).
bool readFixSentence(const StringArray& fields, bool gns) {
    const std::string_view quality = letters(fields, 6);
    if (gns) return quality.find_first_not_of('N') != std::string_view::npos;
    const auto value = parseWholeNumber(quality);
    return value && *value > 0;
}

// Course (field 1, true) and speed (field 5 in knots, else field 7 in km/h) from a VTG, each
// where it is given; nothing from a VTG whose mode (field 9) is N.
void readVtg(const StringArray& fields, CNMEAparser& parser) {
    if (letters(fields, 9) == "N" || field(fields, 2) != "T") return;
    if (const auto course = parseReal(field(fields, 1))) {
        parser.course = *course;
        parser.courseKnown = true;
    }
    std::optional<double> speed = knots(field(fields, 5));
    if (!speed)
        if (const auto kmh = parseReal(field(fields, 7))) speed = *kmh / kKnotsToKmh;
    if (speed) {
        parser.speedKnots = *speed;
        parser.speedKnown = true;
    }
}

}  // namespace

CNMEAparser::CNMEAparser(std::string_view block) {
    const auto gga = firstSentence(block, "GGA");
    const auto gns = firstSentence(block, "GNS");
    bool position = false;
    if (!findNmeaSentence(block, "RMC").empty()) {
        // The block's RMC decides whether there is a fix, even when it is damaged or void.
        if (const auto rmc = firstSentence(block, "RMC")) position = readRmc(*rmc, *this);
    } else {
        const auto& fixSentence = gga ? gga : gns;
        if (fixSentence && readFixSentence(*fixSentence, !gga) && readPosition(*fixSentence, 2, *this)) {
            position = true;
            if (const auto vtg = firstSentence(block, "VTG")) readVtg(*vtg, *this);
        }
    }

    std::optional<double> given = gsaHdop(block);
    if (!given) given = fixSentenceHdop(gga);
    if (!given) given = fixSentenceHdop(gns);
    if (given) {
        signal = signalFromHdop(*given);
        if (*given > 0.0 && std::isfinite(*given)) hdop = *given;
    } else if (position) signal = kNoDopSignal;
}

std::string calcChecksum(std::string_view text) {
    unsigned value = 0;
    for (const char c : text)
        if (c != '$') value ^= static_cast<unsigned char>(c);
    constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[(value >> 4) & 0xFu], kHex[value & 0xFu]};
}

bool checksumOK(std::string_view sentence) {
    const auto star = sentence.find('*');
    const std::string_view body =
        star == std::string_view::npos ? std::string_view() : sentence.substr(0, star);
    const std::string_view given =
        star == std::string_view::npos ? sentence.substr(0, 2) : sentence.substr(star + 1, 2);
    return calcChecksum(body) == given;
}

GpsFix fixFromNmea(std::string_view block, bool mph) {
    const CNMEAparser parser(block);
    GpsFix fix;
    fix.signal = parser.signal;
    fix.hdop = parser.hdop;
    fix.course = parser.course;
    fix.speed = inDisplayUnit(parser.speedKnots * kKnotsToKmh, mph);
    fix.latitude = parser.latitude;
    fix.longitude = parser.longitude;
    fix.speedKnown = parser.speedKnown;
    fix.courseKnown = parser.courseKnown;
    return fix;
}

}  // namespace sectavel
