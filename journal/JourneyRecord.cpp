/*
 * Builds and reads the text of one journey log entry. A stretch starts as the three fields from
 * startFields; recordValue later appends the end position, average, distance and end time, and
 * parseJourneyRecord splits the result again by position, so the writers and the parser must agree
 * on the order of fields. Coordinates are written free of the locale, while the date-time texts
 * follow it.
 */
#include "journal/JourneyRecord.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "common/Rounding.h"
#include "common/SplitString.h"
#include "journal/DateTimeText.h"

namespace sectavel {
namespace {

// Length in bytes of the UTF-8 character that starts text (1 for a malformed start).
std::size_t firstCharacterLength(std::string_view text) {
    // Needs a text that is not empty; pointDecimal returns before the call when there is none.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // A character cut off at the end, or one with a wrong continuation byte, counts as a single
    // byte, so the caller's substr stays within the text.
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) return 1;
    return length;
}

}  // namespace

JourneyRecord parseJourneyRecord(std::string_view value) {
    const StringArray fields = SplitString(value, ';');
    // An index past the last field reads as empty, so short entries need no check of their own.
    const auto field = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    return {field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7),
            field(8) == kLeftBeforeEndField};
}

std::string pointDecimal(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) return std::string(text);
    const std::string_view replacement = to.substr(0, firstCharacterLength(to));
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search runs on the input and resumes behind each match, so inserted text is not searched
    // again. "12,5" with "," and "." copies "12", adds ".", moves to position 3 and ends with "5".
    for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text, pos, hit - pos);
        out.append(replacement);
        pos = hit + from.size();
    }
    out.append(text, pos);
    return out;
}

std::string coordinateText(double degrees) {
    // -0.0 compares equal to 0.0, so it ends here without a sign.
    if (!std::isfinite(degrees) || degrees == 0.0) return "0";
    // 15 significant digits, correctly rounded and free of the locale: d.dddddddddddddde+XX
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::scientific, 14);
    if (result.ec != std::errc()) return "0";
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    // Sign and point are dropped here: 44.352975 arrives as 4.43529750000000e+01 and, once its
    // trailing zeros are gone, leaves the digits 44352975 and the exponent 1.
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c >= '0' && c <= '9') digits += c;
    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    // from_chars accepts a minus sign but no plus sign; with the plus left in, the exponent would
    // stay 0.
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // Lay the digits out around the point: the value is d.ddd x 10^exponent.
    std::string text = negative ? "-" : "";
    // For -0.00001 the digits are "1" and the exponent -5: "-0.", four zeros, then "1".
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        // Fewer digits than integer places: 100 has the digit "1" and exponent 2, so two zeros
        // fill it up. 44.352975 has two integer places and takes the other branch, with the point
        // after "44".
        if (digits.size() <= integerDigits) {
            text += digits;
            text.append(integerDigits - digits.size(), '0');
        } else {
            text.append(digits, 0, integerDigits);
            text += '.';
            text.append(digits, integerDigits);
        }
    }
    return text;
}

std::string startFields(double startTime, double anchorLatitude, double anchorLongitude) {
    return dateTimeText(startTime) + ";" + coordinateText(anchorLatitude) + ";" +
           coordinateText(anchorLongitude);
}

std::string recordValue(std::string_view pending, double endLatitude, double endLongitude,
                        std::string_view averageText, double totalDistanceKm, double endTime,
                        StretchEnd end) {
    // pending must hold exactly the three start fields; the five added here make up the eight that
    // the parser finds by position.
    std::string value(pending);
    value += ';';
    value += coordinateText(endLatitude);
    value += ';';
    value += coordinateText(endLongitude);
    value += ';';
    value += averageText;
    value += ';';
    value += std::to_string(roundHalfUp(totalDistanceKm));
    value += ';';
    value += dateTimeText(endTime);
    // The mark is written only for this case; a closed stretch ends after its eighth field.
    if (end == StretchEnd::LeftBeforeEnd) {
        value += ';';
        value += kLeftBeforeEndField;
    }
    return value;
}

// Asks keyExists for one candidate after another, so it returns only once that function reports a
// free key. The plain key counts as the first, hence numbering from 2.
std::string uniqueRecordKey(const std::string& baseKey,
                            const std::function<bool(const std::string&)>& keyExists) {
    if (!keyExists(baseKey)) return baseKey;
    for (std::uint64_t n = 2;; ++n) {
        std::string key = baseKey + " #" + std::to_string(n);
        if (!keyExists(key)) return key;
    }
}

}  // namespace sectavel
