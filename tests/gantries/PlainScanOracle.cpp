// The gantry searches as a plain walk over every row, reading each row's text as it goes: the
// reference the indexed searches of gantries/ must agree with, result for result and state for
// state.
#include "gantries/PlainScanOracle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/NumberText.h"
#include "common/SplitString.h"
#include "geo/Geodesic.h"

namespace sectavel::plainscan {
namespace {

constexpr double kPassageBox = 0.02;           // degrees, both coordinates
constexpr double kPassageRadius = kPassageRadiusKm;
constexpr double kLookAheadBox = 0.15;         // degrees, both coordinates
constexpr double kLookAheadLimit = kNotAhead;  // km; also the answer when nothing lies ahead

constexpr char kRowSeparator = ';';
enum Field : std::size_t { kLongitude = 0, kLatitude = 1, kHeading = 2, kKind = 3 };

// Fields are read only when a search reaches them; a field that is missing or not a number
// cannot be read, and that ends the search.
std::optional<double> realField(const StringArray& fields, Field field) {
    if (field >= fields.size()) return std::nullopt;
    return parseReal(fields[field]);
}

std::optional<std::int32_t> wholeField(const StringArray& fields, Field field) {
    if (field >= fields.size()) return std::nullopt;
    return parseWholeNumber(fields[field]);
}

// Written as "not inside" so that a fix without a number in it lies outside every box.
bool outsideBox(double rowValue, double fixValue, double box) {
    return !(std::fabs(rowValue - fixValue) < box);
}

}  // namespace

namespace {

struct Place {
    double longitude, latitude;
};

// Position of a row, when both coordinates can be read.
std::optional<Place> placeOf(const std::string& row) {
    StringArray fields;
    SplitString(row, kRowSeparator, fields);
    const auto longitude = realField(fields, kLongitude);
    const auto latitude = realField(fields, kLatitude);
    if (!longitude || !latitude) return std::nullopt;
    return Place{*longitude, *latitude};
}

bool within(const Place& a, double longitude, double latitude, double radiusKm) {
    return !outsideBox(a.longitude, longitude, kPassageBox) && !outsideBox(a.latitude, latitude, kPassageBox) &&
           distanza(a.longitude, a.latitude, longitude, latitude) < radiusKm;
}

// The first start row of the vehicle's direction within reach of an end row, if any.
std::optional<std::size_t> startRowWith(const GantryList& list, const Place& endRow, double course) {
    StringArray fields;
    for (std::size_t j = 0; j < list.size(); ++j) {
        SplitString(list.row(j), kRowSeparator, fields);
        const auto longitude = realField(fields, kLongitude);
        const auto latitude = realField(fields, kLatitude);
        if (!longitude || !latitude || !within(endRow, *longitude, *latitude, kPassageRadius)) continue;
        const auto heading = realField(fields, kHeading);
        const auto kind = wholeField(fields, kKind);
        if (heading && kind && *kind != 0 && SameHeading(course, *heading)) return j;
    }
    return std::nullopt;
}

}  // namespace

PassageResult findPassedGantry(const GantryList& list, const GpsFix& fix, int& lastMatchedGantry,
                               bool& passingLastGantry) {
    // The gantry being passed: the row matched last, and every row within 200 m of it, keep
    // quiet until the vehicle is out of reach of all of them.
    const bool passing = passingLastGantry && lastMatchedGantry >= 0 &&
                         static_cast<std::size_t>(lastMatchedGantry) < list.size();
    const auto last = passing ? static_cast<std::size_t>(lastMatchedGantry) : list.size();
    const std::optional<Place> fired = passing ? placeOf(list.row(last)) : std::nullopt;
    bool stillInReach = false;

    StringArray fields;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == last && !fired) continue;  // left out unread, as it cannot be placed
        SplitString(list.row(i), kRowSeparator, fields);

        const auto longitude = realField(fields, kLongitude);
        if (!longitude) return kNoPassage;
        if (outsideBox(*longitude, fix.longitude, kPassageBox)) continue;

        const auto latitude = realField(fields, kLatitude);
        if (!latitude) return kNoPassage;
        if (outsideBox(*latitude, fix.latitude, kPassageBox)) continue;

        if (!(distanza(*longitude, *latitude, fix.longitude, fix.latitude) < kPassageRadius)) continue;

        if (fired && (i == last || within(*fired, *longitude, *latitude, kPassageRadius))) {
            stillInReach = true;  // a row of the gantry being passed
            continue;
        }

        // Gantries of the two carriageways stand close together: only the one whose direction
        // of travel matches the course counts.
        const auto heading = realField(fields, kHeading);
        if (!heading) return kNoPassage;
        if (!SameHeading(fix.course, *heading)) continue;

        const auto kind = wholeField(fields, kKind);
        if (!kind) return kNoPassage;
        std::size_t matched = i;
        if (*kind == 0) {
            // An end that is also the start of the next section counts as that start.
            if (const auto start = startRowWith(list, Place{*longitude, *latitude}, fix.course)) matched = *start;
        }
        lastMatchedGantry = static_cast<int>(matched);
        passingLastGantry = true;
        return matched == i && *kind == 0 ? kEndGantry : kStartGantry;
    }
    if (fired && !stillInReach) passingLastGantry = false;
    return kNoPassage;
}

bool sameDirectionRowWithin(const GantryList& list, double longitude, double latitude, double heading,
                            double radiusKm) {
    StringArray fields;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SplitString(list.row(i), kRowSeparator, fields);
        const auto rowLongitude = realField(fields, kLongitude);
        const auto rowLatitude = realField(fields, kLatitude);
        const auto rowHeading = realField(fields, kHeading);
        if (!rowLongitude || !rowLatitude || !rowHeading) continue;
        if (within(Place{*rowLongitude, *rowLatitude}, longitude, latitude, radiusKm) &&
            SameHeading(heading, *rowHeading))
            return true;
    }
    return false;
}

double distanceToNextGantry(const GantryList& list, const GpsFix& fix) {
    StringArray fields;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SplitString(list.row(i), kRowSeparator, fields);

        const auto longitude = realField(fields, kLongitude);
        if (!longitude) return kLookAheadLimit;
        if (outsideBox(*longitude, fix.longitude, kLookAheadBox)) continue;

        const auto latitude = realField(fields, kLatitude);
        if (!latitude) return kLookAheadLimit;
        if (outsideBox(*latitude, fix.latitude, kLookAheadBox)) continue;

        const double ahead = distanzadritta(*longitude, *latitude, fix.longitude, fix.latitude, fix.course);
        if (!(ahead < kLookAheadLimit)) continue;

        const auto heading = realField(fields, kHeading);
        if (!heading) return kLookAheadLimit;
        if (!SameHeading(fix.course, *heading)) continue;

        return ahead;
    }
    return kLookAheadLimit;
}

}  // namespace sectavel::plainscan
