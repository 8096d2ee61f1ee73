#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sectavel {

// One entry of the journey log (section "logs" of settings.ini). The key is the date-time text
// of the moment of writing; the value holds eight fields joined by ";":
//   start date-time; start latitude; start longitude; end latitude; end longitude;
//   average shown (whole number, km/h or mph); distance (whole km); end date-time;
// and, only for a stretch the car left before its end gantry, a ninth field "left" (older
// readers take the first eight fields and pass over the rest). Such a stretch was never timed
// by the gantries: it has figures, but no verdict.
// This is the parsed view of a value; fields a hand-edited entry lacks are empty.
struct JourneyRecord {
    std::string startTime;
    std::string startLatitude;
    std::string startLongitude;
    std::string endLatitude;
    std::string endLongitude;
    std::string average;
    std::string distance;
    std::string endTime;
    bool leftBeforeEnd = false;  // the car left before the end gantry: no verdict
    bool operator==(const JourneyRecord&) const = default;
};

inline constexpr std::size_t kJourneyRecordFields = 8;
// The ninth field of a stretch the car left before its end gantry.
inline constexpr std::string_view kLeftBeforeEndField = "left";

// What the journal, the tables and the reports say of such a stretch in place of a verdict.
inline constexpr std::string_view leftBeforeEndText(bool english) {
    return english ? "left before the end gantry" : "uscito prima del portale di fine";
}

// How a stretch ended: at its end gantry (or STOP, exit, the next start gantry), or with the car
// leaving the section before its end gantry.
enum class StretchEnd { Closed, LeftBeforeEnd };

// Splits a record value at ";". Missing fields are left empty; a ninth field "left" marks a
// stretch left before its end gantry; anything else past the eighth is ignored.
JourneyRecord parseJourneyRecord(std::string_view value);

// Replaces every occurrence of from in text by the first character of to (UTF-8 aware). Every
// caller passes "," and "."; an empty from or to returns text as it is, and from == to does not
// loop.
std::string pointDecimal(std::string_view text, std::string_view from, std::string_view to);

// A coordinate as a record keeps it: up to 15 significant digits, trailing zeros dropped,
// never an exponent and always "." as the decimal point whatever the locale: 44.352975, 11.3,
// -0.00001. Zero (also -0) is "0"; NaN and infinities, which no fix carries, are "0" as well.
std::string coordinateText(double degrees);

// The start fields of an open stretch (the pending record): start date-time text, anchor
// latitude and longitude, joined by ";".
std::string startFields(double startTime, double anchorLatitude, double anchorLongitude);

// The full record value: the pending start fields, then the end position, the average shown
// (the text of the average label as it stands), the distance rounded half up to whole
// kilometres and the end date-time text, each after a ";"; then ";left" for a stretch left before
// its end gantry.
std::string recordValue(std::string_view pending, double endLatitude, double endLongitude,
                        std::string_view averageText, double totalDistanceKm, double endTime,
                        StretchEnd end = StretchEnd::Closed);

// The key for a new record: baseKey when no entry has it, otherwise the first free of
// "baseKey #2", "baseKey #3", ... so that two records in the same second are both kept.
std::string uniqueRecordKey(const std::string& baseKey,
                            const std::function<bool(const std::string&)>& keyExists);

}  // namespace sectavel
