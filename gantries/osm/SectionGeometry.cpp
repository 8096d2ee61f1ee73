/*
 * Builds the driven lines of a section and answers questions about places on them. Section ways
 * are joined into chains, each measured so that every vertex has its distance from the start; a
 * point is then projected onto a line to get its distance along it, and that distance gives the
 * direction of travel there. The distances in along must match the points, so measure has to run
 * again whenever the points change.
 */
#include "gantries/osm/SectionGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/Rounding.h"
#include "geo/Geodesic.h"

namespace sectavel::osm {

// Two places that coincide have no direction, so a zero distance gives nothing; the negated test
// also catches a distance that is not a number.
std::optional<double> bearing(const GeoPoint& a, const GeoPoint& b) {
    if (!a.valid() || !b.valid()) return std::nullopt;
    double dist = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(a.lat(), a.lon(), b.lat(), b.lon(), dist, faz, baz);
    if (!(dist > 0.0)) return std::nullopt;
    return faz;
}

// Takes longitude first, unlike the call in bearing. Validity is not checked: an unknown point
// would be measured as 0, 0.
double kmBetween(const GeoPoint& a, const GeoPoint& b) { return distanza(a.lon(), a.lat(), b.lon(), b.lat()); }

// Goes the short way round: 350 and 10 differ by 340, which gives 20.
double angleBetween(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

double turned(double azimuth) { return std::fmod(azimuth + 180.0, 360.0); }

// The remainder comes after rounding, so 359.6 becomes 0 and not 360. In C++ a negative remainder
// keeps its sign, hence the added turn: -10 gives 350.
int wholeDegrees(double azimuth) {
    const std::int64_t degrees = roundHalfUp(azimuth) % 360;
    return static_cast<int>(degrees < 0 ? degrees + 360 : degrees);
}

// A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it counts half a
// degree of latitude. Without this, nearest points on slanting segments would be misplaced.
PlanePoint toPlane(const GeoPoint& p, const GeoPoint& origin) {
    const double c = std::cos(origin.lat() * 3.14159265358979323846 / 180.0);
    return {(p.lon() - origin.lon()) * c, p.lat() - origin.lat()};
}

void Carriageway::measure() {
    along.assign(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i) along[i] = along[i - 1] + kmBetween(points[i - 1].at, points[i].at);
}

// Distances are measured afresh, since they run from the new first point.
Carriageway Carriageway::reversed() const {
    Carriageway r;
    r.points.assign(points.rbegin(), points.rend());
    r.measure();
    return r;
}

// A line without points gives an infinite offset, so it never wins a comparison for the nearest
// line.
Projection project(const Carriageway& c, const GeoPoint& p) {
    Projection best;
    best.offset = std::numeric_limits<double>::infinity();
    if (c.points.size() == 1) return {0.0, kmBetween(p, c.points[0].at), c.points[0].at};
    // The nearest point of each segment is found on the flat piece around the segment's start;
    // its distance is then measured on WGS84.
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
        const GeoPoint& a = c.points[i].at;
        const GeoPoint& e = c.points[i + 1].at;
        const PlanePoint b = toPlane(e, a), q = toPlane(p, a);
        const double length2 = b.x * b.x + b.y * b.y;
        // Share of the segment at the foot of the perpendicular, held to 0..1 so that the point
        // stays between the two vertices. Two vertices at one place would divide by zero, so the
        // first is taken.
        const double t = length2 > 0.0 ? std::clamp((q.x * b.x + q.y * b.y) / length2, 0.0, 1.0) : 0.0;
        const GeoPoint at(a.lon() + t * (e.lon() - a.lon()), a.lat() + t * (e.lat() - a.lat()));
        const double offset = kmBetween(p, at);
        // Strictly nearer, so where two segments share the nearest vertex the earlier one stands.
        if (offset < best.offset) {
            best.offset = offset;
            best.along = c.along[i] + t * (c.along[i + 1] - c.along[i]);
            best.at = at;
        }
    }
    return best;
}

// With vertices at 0, 1 and 3 km, a start at 1 takes the piece from 1 to 3 and an end at 1 the
// piece from 0 to 1. Pieces without length are passed over; beyond the last piece its bearing
// still serves, so a start at the very end has a heading.
std::optional<double> headingAt(const Carriageway& c, double along, bool start) {
    std::optional<double> last;
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
        if (!(c.along[i + 1] > c.along[i])) continue;
        const auto b = bearing(c.points[i].at, c.points[i + 1].at);
        if (!b) continue;
        if (start ? along < c.along[i + 1] : along <= c.along[i + 1]) return b;
        last = b;
    }
    return last;
}

// Greedy: each unused piece opens a chain, which grows at either end until nothing fits. Every
// piece ends up in exactly one chain, and the order of the pieces decides which join wins at a
// fork. Pieces must not be empty, as their end nodes are read directly.
std::vector<Chain> chainSectionWays(const std::vector<WayPiece>& pieces) {
    // A change of direction over 120 degrees counts as turning back; where a bearing cannot be
    // had, the join is allowed.
    const auto turnsBack = [](const std::vector<Vertex>& into, const std::vector<Vertex>& onward) {
        // into ends where onward starts
        if (into.size() < 2 || onward.size() < 2) return false;
        const auto a = bearing(into[into.size() - 2].at, into.back().at), b = bearing(onward[0].at, onward[1].at);
        return a && b && angleBetween(*a, *b) > 120.0;
    };
    const auto reversedPoints = [](std::vector<Vertex> p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    std::vector<Chain> chains;
    std::vector<bool> used(pieces.size(), false);
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        used[first] = true;
        std::vector<Vertex> line = pieces[first].points;
        bool oneWay = pieces[first].oneWay;
        for (bool joined = true; joined;) {
            joined = false;
            // The search restarts from the first piece after each join, because the new end may
            // meet a piece passed over before.
            for (std::size_t j = 0; j < pieces.size() && !joined; ++j) {
                if (used[j]) continue;
                const WayPiece& piece = pieces[j];
                // The ways that may follow, as driven: the piece itself, and turned round if two-way
                // (a two-way chain may also be turned round to meet a one-way piece).
                std::vector<std::pair<std::vector<Vertex>, bool>> forms{{piece.points, false}};
                if (!piece.oneWay) forms.push_back({reversedPoints(piece.points), false});
                if (!oneWay) forms.push_back({piece.points, true});
                for (const auto& [points, turnChain] : forms) {
                    std::vector<Vertex> base = turnChain ? reversedPoints(line) : line;
                    if (base.back().id == points.front().id && !turnsBack(base, points)) {
                        // The shared node is already in the chain, so the first point is skipped
                        // to keep it from appearing twice.
                        base.insert(base.end(), points.begin() + 1, points.end());
                    } else if (points.back().id == base.front().id && !turnsBack(points, base)) {
                        std::vector<Vertex> joinedLine = points;
                        joinedLine.insert(joinedLine.end(), base.begin() + 1, base.end());
                        base = std::move(joinedLine);
                    } else {
                        continue;
                    }
                    line = std::move(base);
                    // Once a one-way piece is in, the chain may no longer be turned round.
                    oneWay = oneWay || piece.oneWay;
                    used[j] = joined = true;
                    break;
                }
            }
        }
        Chain chain;
        chain.line.points = std::move(line);
        chain.line.measure();
        chain.oneWay = oneWay;
        chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace sectavel::osm
