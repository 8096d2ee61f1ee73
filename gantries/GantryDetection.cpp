#include "gantries/GantryDetection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/NumberText.h"
#include "common/SplitString.h"
#include "geo/Geodesic.h"

namespace sectavel {
namespace {

constexpr double kPassageBox = 0.02;           // degrees, both coordinates
constexpr double kPassageRadius = 0.2;         // km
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

PassageResult findPassedGantry(const GantryList& list, const GpsFix& fix, int& lastMatchedGantry) {
    // The gantry matched last is left out, so that it is not reported again on every pass
    // while the vehicle is still within reach of it.
    const long long skip = lastMatchedGantry;
    StringArray fields;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<long long>(i) == skip) continue;
        SplitString(list.row(i), kRowSeparator, fields);

        const auto longitude = realField(fields, kLongitude);
        if (!longitude) return kNoPassage;
        if (outsideBox(*longitude, fix.longitude, kPassageBox)) continue;

        const auto latitude = realField(fields, kLatitude);
        if (!latitude) return kNoPassage;
        if (outsideBox(*latitude, fix.latitude, kPassageBox)) continue;

        if (!(distanza(*longitude, *latitude, fix.longitude, fix.latitude) < kPassageRadius)) continue;

        // Gantries of the two carriageways stand close together: only the one whose direction
        // of travel matches the course counts.
        const auto heading = realField(fields, kHeading);
        if (!heading) return kNoPassage;
        if (!SameHeading(fix.course, *heading)) continue;

        const auto kind = wholeField(fields, kKind);
        if (!kind) return kNoPassage;
        lastMatchedGantry = static_cast<int>(i);
        return *kind == 0 ? kEndGantry : kStartGantry;
    }
    return kNoPassage;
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

}  // namespace sectavel
