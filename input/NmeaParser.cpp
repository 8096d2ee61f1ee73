#include "input/NmeaParser.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/NumberText.h"
#include "common/SpeedUnits.h"
#include "common/SplitString.h"
#include "input/Hdop.h"

namespace sectavel {
namespace {

constexpr std::string_view kGsaTag = "$GPGSA";
constexpr std::string_view kRmcTag = "$GPRMC";

// The sentence for tag cut out of the block: from the first occurrence of the tag (or from the
// start of the block when the tag is missing) up to the two checksum characters after the first
// "*". Without a "*" only two characters are kept; such a sentence never passes the checksum.
std::string_view cutSentence(std::string_view block, std::string_view tag) {
    std::string_view text = block;
    if (const auto at = block.find(tag); at != std::string_view::npos) text = block.substr(at);
    const auto star = text.find('*');
    if (star == std::string_view::npos) return text.substr(0, 2);
    return text.substr(0, std::min(text.size(), star + 3));
}

// A field index beyond the end of the sentence reads as an empty field.
std::string_view field(const StringArray& fields, std::size_t index) {
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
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

// HDOP from the first $GPGSA. Any failure ends the step and leaves signal as it was.
void readGsa(std::string_view block, CNMEAparser& parser) {
    const std::string_view sentence = cutSentence(block, kGsaTag);
    if (!checksumOK(sentence)) return;
    const StringArray fields = SplitString(sentence, ',');
    const std::string_view hdopText = field(fields, 16);
    if (hdopText.empty()) return;
    const auto hdop = parseReal(hdopText);
    if (!hdop) return;
    parser.signal = signalFromHdop(*hdop);
}

// Position, course and speed from the first $GPRMC. A failure ends the step; whatever was
// stored before it stays.
void readRmc(std::string_view block, CNMEAparser& parser) {
    const std::string_view sentence = cutSentence(block, kRmcTag);
    if (!checksumOK(sentence)) return;
    const StringArray fields = SplitString(sentence, ',');
    if (field(fields, 0) != kRmcTag || field(fields, 2) != "A") return;
    for (std::size_t index = 3; index <= 6; ++index)
        if (field(fields, index).empty()) return;

    // A position is stored whole or not at all: a latitude without its longitude would put the
    // car on the Greenwich meridian, hundreds of kilometres away, and freeze the average.
    const auto latitude = degreesFromDegreeMinutes(field(fields, 3));
    const auto longitude = degreesFromDegreeMinutes(field(fields, 5));
    if (!latitude || !longitude) return;
    parser.latitude = field(fields, 4) == "N" ? *latitude : -*latitude;
    parser.longitude = field(fields, 6) == "E" ? *longitude : -*longitude;

    if (const std::string_view courseText = field(fields, 8); !courseText.empty()) {
        const auto course = parseReal(courseText);
        if (!course) return;
        parser.course = *course;
    }
    if (const std::string_view speedText = field(fields, 7); !speedText.empty()) {
        // A speed whose km/h figure lies beyond the largest double does not convert either.
        const auto speed = parseReal(speedText);
        if (!speed || !std::isfinite(*speed * kKnotsToKmh)) return;
        parser.speedKnots = *speed;
    }
}

}  // namespace

CNMEAparser::CNMEAparser(std::string_view block) {
    if (block.find(kGsaTag) != std::string_view::npos) readGsa(block, *this);
    readRmc(block, *this);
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
    fix.course = parser.course;
    fix.speed = inDisplayUnit(parser.speedKnots * kKnotsToKmh, mph);
    fix.latitude = parser.latitude;
    fix.longitude = parser.longitude;
    return fix;
}

}  // namespace sectavel
