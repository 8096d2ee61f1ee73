#include "gantries/GantryDetection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geo/Geodesic.h"

namespace sectavel {
namespace {

constexpr double kPassageBox = 0.02;           // degrees, both coordinates
constexpr double kPassageRadius = kPassageRadiusKm;
constexpr double kLookAheadBox = 0.15;         // degrees, both coordinates
constexpr double kLookAheadLimit = kNotAhead;  // km; also the answer when nothing lies ahead

// A search walks the list in order and stops at the first row that qualifies, or at the first
// field it reaches that cannot be read. Only two kinds of row can do either: those whose place
// lies inside the search's box, and those that cannot be placed. The grid gives the first; of
// the second only those up to the first whose longitude cannot be read matter, as no search
// goes past that one. Both, in list order, are the rows a walk over the whole list would stop
// at or look into; every other row it would pass over at its box test. `passOver` is an
// unplaced row the search leaves out unread.
void rowsToMeet(const GantryList& list, double longitude, double latitude, double box, std::size_t passOver,
                std::vector<std::uint32_t>& rows) {
    rows.clear();
    list.forEachRowInBox(longitude, latitude, box, [&rows](std::uint32_t i) { rows.push_back(i); });
    for (const std::uint32_t i : list.unplacedRows()) {
        if (i == passOver) continue;
        rows.push_back(i);
        if (!list.record(i).longitudeReadable) break;
    }
    std::sort(rows.begin(), rows.end());
}

struct Place {
    double longitude, latitude;
};

bool within(const Place& a, double longitude, double latitude, double radiusKm) {
    return !outsideBox(a.longitude, longitude, kPassageBox) && !outsideBox(a.latitude, latitude, kPassageBox) &&
           distanza(a.longitude, a.latitude, longitude, latitude) < radiusKm;
}

// The first start row of the vehicle's direction within reach of an end row, if any. Rows that
// cannot be read are passed over.
std::optional<std::size_t> startRowWith(const GantryList& list, const Place& endRow, double course) {
    thread_local std::vector<std::uint32_t> rows;
    rows.clear();
    list.forEachRowInBox(endRow.longitude, endRow.latitude, kPassageBox, [](std::uint32_t j) { rows.push_back(j); });
    std::sort(rows.begin(), rows.end());
    for (const std::uint32_t j : rows) {
        const GantryRecord& r = list.record(j);
        if (!within(endRow, r.longitude, r.latitude, kPassageRadius)) continue;
        if (r.headingReadable && r.kindReadable && r.kind != 0 && SameHeading(course, r.heading)) return j;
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
    std::optional<Place> fired;
    if (passing && list.record(last).placed()) fired = Place{list.record(last).longitude, list.record(last).latitude};
    bool stillInReach = false;

    // The row matched last is left out unread when it cannot be placed.
    thread_local std::vector<std::uint32_t> rows;
    rowsToMeet(list, fix.longitude, fix.latitude, kPassageBox, fired ? list.size() : last, rows);
    for (const std::uint32_t i : rows) {
        const GantryRecord& r = list.record(i);

        if (!r.longitudeReadable) return kNoPassage;
        if (outsideBox(r.longitude, fix.longitude, kPassageBox)) continue;

        if (!r.latitudeReadable) return kNoPassage;
        if (outsideBox(r.latitude, fix.latitude, kPassageBox)) continue;

        if (!(distanza(r.longitude, r.latitude, fix.longitude, fix.latitude) < kPassageRadius)) continue;

        if (fired && (i == last || within(*fired, r.longitude, r.latitude, kPassageRadius))) {
            stillInReach = true;  // a row of the gantry being passed
            continue;
        }

        // Gantries of the two carriageways stand close together: only the one whose direction
        // of travel matches the course counts.
        if (!r.headingReadable) return kNoPassage;
        if (!SameHeading(fix.course, r.heading)) continue;

        if (!r.kindReadable) return kNoPassage;
        std::size_t matched = i;
        if (r.kind == 0) {
            // An end that is also the start of the next section counts as that start.
            if (const auto start = startRowWith(list, Place{r.longitude, r.latitude}, fix.course)) matched = *start;
        }
        lastMatchedGantry = static_cast<int>(matched);
        passingLastGantry = true;
        return matched == i && r.kind == 0 ? kEndGantry : kStartGantry;
    }
    if (fired && !stillInReach) passingLastGantry = false;
    return kNoPassage;
}

bool sameDirectionRowWithin(const GantryList& list, double longitude, double latitude, double heading,
                            double radiusKm) {
    bool found = false;
    list.forEachRowInBox(longitude, latitude, kPassageBox, [&](std::uint32_t i) {
        const GantryRecord& r = list.record(i);
        if (!found && r.headingReadable && within(Place{r.longitude, r.latitude}, longitude, latitude, radiusKm) &&
            SameHeading(heading, r.heading))
            found = true;
    });
    return found;
}

double distanceToNextGantry(const GantryList& list, const GpsFix& fix) {
    thread_local std::vector<std::uint32_t> rows;
    rowsToMeet(list, fix.longitude, fix.latitude, kLookAheadBox, list.size(), rows);
    for (const std::uint32_t i : rows) {
        const GantryRecord& r = list.record(i);

        if (!r.longitudeReadable) return kLookAheadLimit;
        if (outsideBox(r.longitude, fix.longitude, kLookAheadBox)) continue;

        if (!r.latitudeReadable) return kLookAheadLimit;
        if (outsideBox(r.latitude, fix.latitude, kLookAheadBox)) continue;

        const double ahead = distanzadritta(r.longitude, r.latitude, fix.longitude, fix.latitude, fix.course);
        if (!(ahead < kLookAheadLimit)) continue;

        if (!r.headingReadable) return kLookAheadLimit;
        if (!SameHeading(fix.course, r.heading)) continue;

        return ahead;
    }
    return kLookAheadLimit;
}

}  // namespace sectavel
