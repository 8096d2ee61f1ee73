#include "gantries/GantryDetection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "geo/Geodesic.h"
#include "geo/LocalPlane.h"
#include "geo/Wgs84.h"

namespace sectavel {
namespace {

constexpr double kPassageBox = 0.02;           // degrees, both coordinates
constexpr double kPassageRadius = kPassageRadiusKm;
constexpr double kLookAheadBox = 0.15;         // degrees, both coordinates
constexpr double kLookAheadLimit = kNotAhead;  // km; also the answer when nothing lies ahead

struct Place {
    double longitude, latitude;
};

// A floor under the geodesic distance from a place to the rows in a box around it, cheap
// enough to spare the geodesic routine for rows that cannot be within reach. On the ellipsoid
// a line element is ds^2 = M^2 dphi^2 + N^2 cos^2(phi) dlambda^2 with M >= a(1 - e^2) and
// N >= a, and a line no longer than the reach stays within reach / M of the latitudes of its
// ends; so the line is at least as long as the straight line of that flat metric with cos(phi)
// taken at the highest latitude it can come to. A row counts as beyond only when the floor
// passes the reach by 1 %, far more than the geodesic routine's error. Near the poles, and for
// coordinates no map has (where the routine's radians round to other differences than the
// degrees), it gives no floor.
class DistanceFloor {
public:
    DistanceFloor(double longitude, double latitude, double box, double reachKm) {
        using namespace wgs84;
        constexpr double kA = kSemiMajorAxisKm, kE2 = kEccentricitySquared, kRad = kRadiansPerDegree;
        const double highest = std::fabs(latitude) + box + 1.5 * reachKm / 110.0;
        if (!(highest < 89.0) || !(std::fabs(longitude) < 1000.0)) return;  // also a place that is not a number
        kmPerDegreeLat_ = kA * (1.0 - kE2) * kRad;
        kmPerDegreeLon_ = kA * std::cos(highest * kRad) * kRad;
        reachKm_ = reachKm;
        reach2_ = (reachKm * 1.01) * (reachKm * 1.01);
        active_ = true;
    }

    // The half-sides in degrees of the part of a box around the place that lies within reach.
    double longitudeBox(double box) const { return active_ ? std::min(box, reachKm_ * 1.02 / kmPerDegreeLon_) : box; }
    double latitudeBox(double box) const { return active_ ? std::min(box, reachKm_ * 1.02 / kmPerDegreeLat_) : box; }

    // True when the row surely lies at reachKm or more from (longitude, latitude).
    bool beyond(const GantryRecord& row, double longitude, double latitude) const {
        if (!active_) return false;
        const double north = (row.latitude - latitude) * kmPerDegreeLat_;
        const double east = (row.longitude - longitude) * kmPerDegreeLon_;
        return north * north + east * east > reach2_;
    }

private:
    bool active_ = false;
    double kmPerDegreeLat_ = 0.0, kmPerDegreeLon_ = 0.0, reachKm_ = 0.0, reach2_ = 0.0;
};

// The direction of a row seen from the vehicle on the flat map of the vehicle's surroundings
// (north and east scaled by the ellipsoid's radii of curvature at its latitude). For a row
// within a few kilometres, more than a few metres away and away from the poles, it differs from
// the geodesic's direction by a fraction of a degree; so a row more than 80 degrees off the
// course surely lies outside the 75 degrees either side of it that count as ahead.
class OffCourse {
public:
    explicit OffCourse(const GpsFix& fix) : plane_(fix.latitude, fix.longitude), course_(fix.course) {
        active_ = std::fabs(fix.latitude) < 85.0 && std::fabs(fix.longitude) < 1000.0 && course_ >= 0.0 && course_ <= 360.0;
    }

    // For rows within a few kilometres of the vehicle only.
    bool surely(const GantryRecord& row) const {
        if (!active_) return false;
        const PlanePoint p = plane_.at(row.latitude, row.longitude);
        if (p.north * p.north + p.east * p.east < 10.0 * 10.0) return false;  // a few metres: the geodesic decides
        const double bearing = std::atan2(p.east, p.north) * wgs84::kDegreesPerRadian;
        return std::fabs(std::remainder(bearing - course_, 360.0)) > 80.0;
    }

private:
    LocalPlane plane_;
    double course_;
    bool active_ = false;
};

// A search walks the list in order and stops at the first row that qualifies, or at the first
// field it reaches that cannot be read. Only two kinds of row can do either: those whose place
// lies inside the search's box and within its reach, and those that cannot be placed. The grid
// gives the first; of the second only those up to the first whose longitude cannot be read
// matter, as no search goes past that one. Both, in list order, are the rows a walk over the
// whole list would stop at or look into; every other row it would pass over, at its box test or
// as too far. `passOver` is an unplaced row the search leaves out unread.
void rowsToMeet(const GantryList& list, const GpsFix& fix, double box, const DistanceFloor& atLeast,
                std::size_t passOver, std::vector<std::uint32_t>& rows) {
    rows.clear();
    list.forEachRowInBox(fix.longitude, fix.latitude, atLeast.longitudeBox(box), atLeast.latitudeBox(box),
                         [&](std::uint32_t i) {
                             if (!atLeast.beyond(list.record(i), fix.longitude, fix.latitude)) rows.push_back(i);
                         });
    for (const std::uint32_t i : list.unplacedRows()) {
        if (i == passOver) continue;
        rows.push_back(i);
        if (!list.record(i).longitudeReadable) break;
    }
    std::sort(rows.begin(), rows.end());
}

bool within(const Place& a, double longitude, double latitude, double radiusKm) {
    return !outsideBox(a.longitude, longitude, kPassageBox) && !outsideBox(a.latitude, latitude, kPassageBox) &&
           distanza(a.longitude, a.latitude, longitude, latitude) < radiusKm;
}

// The first start row of the vehicle's direction within reach of an end row, if any. Rows that
// cannot be read are passed over.
std::optional<std::size_t> startRowWith(const GantryList& list, const Place& endRow, double course) {
    thread_local std::vector<std::uint32_t> rows;
    rows.clear();
    list.forEachRowInBox(endRow.longitude, endRow.latitude, kPassageBox, kPassageBox,
                         [](std::uint32_t j) { rows.push_back(j); });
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

    const DistanceFloor atLeast(fix.longitude, fix.latitude, kPassageBox, kPassageRadius);
    thread_local std::vector<std::uint32_t> rows;
    // The row matched last is left out unread when it cannot be placed.
    rowsToMeet(list, fix, kPassageBox, atLeast, fired ? list.size() : last, rows);
    for (const std::uint32_t i : rows) {
        const GantryRecord& r = list.record(i);

        if (!r.longitudeReadable) return kNoPassage;
        if (outsideBox(r.longitude, fix.longitude, kPassageBox)) continue;

        if (!r.latitudeReadable) return kNoPassage;
        if (outsideBox(r.latitude, fix.latitude, kPassageBox)) continue;

        // A row of another direction is passed over whatever its distance, unless its distance
        // could still tell that the gantry being passed is in reach.
        if (r.headingReadable && !SameHeading(fix.course, r.heading) && (!fired || stillInReach)) continue;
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
    list.forEachRowInBox(longitude, latitude, kPassageBox, kPassageBox, [&](std::uint32_t i) {
        const GantryRecord& r = list.record(i);
        if (!found && r.headingReadable && within(Place{r.longitude, r.latitude}, longitude, latitude, radiusKm) &&
            SameHeading(heading, r.heading))
            found = true;
    });
    return found;
}

double distanceToNextGantry(const GantryList& list, const GpsFix& fix) {
    const DistanceFloor atLeast(fix.longitude, fix.latitude, kLookAheadBox, kLookAheadLimit);
    thread_local std::vector<std::uint32_t> rows;
    rowsToMeet(list, fix, kLookAheadBox, atLeast, list.size(), rows);
    const OffCourse behind(fix);
    for (const std::uint32_t i : rows) {
        const GantryRecord& r = list.record(i);

        if (!r.longitudeReadable) return kLookAheadLimit;
        if (outsideBox(r.longitude, fix.longitude, kLookAheadBox)) continue;

        if (!r.latitudeReadable) return kLookAheadLimit;
        if (outsideBox(r.latitude, fix.latitude, kLookAheadBox)) continue;

        // A row of another direction, or off the course, is passed over whatever the geodesic
        // says. (Rows surely beyond the limit were left out of `rows`.)
        if (r.headingReadable && !SameHeading(fix.course, r.heading)) continue;
        if (behind.surely(r)) continue;
        const double ahead = distanzadritta(r.longitude, r.latitude, fix.longitude, fix.latitude, fix.course);
        if (!(ahead < kLookAheadLimit)) continue;

        if (!r.headingReadable) return kLookAheadLimit;
        if (!SameHeading(fix.course, r.heading)) continue;

        return ahead;
    }
    return kLookAheadLimit;
}

}  // namespace sectavel
