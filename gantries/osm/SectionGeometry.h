#pragma once

// The geometry of a section without OpenStreetMap's own types: points, bearings, the carriageway
// a section way (or a chain of them) makes in its direction of travel, where a point comes nearest
// to it, and its direction there. Distances and bearings are geo/'s, on WGS84.

#include <cstdint>
#include <optional>
#include <vector>

namespace sectavel::osm {

// A place, or none (a node whose place is not known).
class GeoPoint {
public:
    GeoPoint() = default;
    GeoPoint(double longitude, double latitude) : lon_(longitude), lat_(latitude), valid_(true) {}
    double lon() const { return lon_; }
    double lat() const { return lat_; }
    bool valid() const { return valid_; }

private:
    double lon_ = 0.0, lat_ = 0.0;
    bool valid_ = false;
};

// Forward azimuth from a to b on WGS84; nothing when either is unknown or they coincide.
std::optional<double> bearing(const GeoPoint& a, const GeoPoint& b);
// Kilometres from a to b on WGS84.
double kmBetween(const GeoPoint& a, const GeoPoint& b);
// Angle between two directions, 0..180.
double angleBetween(double a, double b);
// The opposite direction.
double turned(double azimuth);
// Whole degrees 0..359.
int wholeDegrees(double azimuth);

// A point on a small flat piece of the earth around origin, in units of a degree of latitude:
// enough to tell where along a segment a point comes nearest and in which order points come
// along a line (never a distance).
struct PlanePoint {
    double x = 0.0, y = 0.0;
};
PlanePoint toPlane(const GeoPoint& p, const GeoPoint& origin);

struct Vertex {
    std::int64_t id = 0;
    GeoPoint at;
};

// One direction of travel along a section: its points in the order they are driven.
struct Carriageway {
    std::vector<Vertex> points;
    std::vector<double> along;  // km from the first point

    void measure();
    double length() const { return along.empty() ? 0.0 : along.back(); }
    Carriageway reversed() const;
};

// Where a point comes nearest to a carriageway.
struct Projection {
    double along = 0.0;   // km from the carriageway's first point
    double offset = 0.0;  // km from the carriageway
    GeoPoint at;          // the nearest point of the carriageway
};
Projection project(const Carriageway& c, const GeoPoint& p);

// The direction of travel at a point of the carriageway: a start takes the piece that leaves the
// point, an end the piece that reaches it.
std::optional<double> headingAt(const Carriageway& c, double along, bool start);

// A way of the section as driven: its points (turned round when it is one-way against its node
// order) and whether it is one-way.
struct WayPiece {
    std::vector<Vertex> points;
    bool oneWay = false;
};

// A chain of section ways joined end to end, in the order the way(s) run; one-way when any of
// its ways is (then in its direction of travel).
struct Chain {
    Carriageway line;
    bool oneWay = false;
};

// Joins the pieces into chains: a piece goes on from a chain's last node (or leads into its
// first), turned round when it is two-way and meets the chain the other way about, but never
// where the join would turn back on itself (the two carriageways of a road meeting at a node).
std::vector<Chain> chainSectionWays(const std::vector<WayPiece>& pieces);

}  // namespace sectavel::osm
