#pragma once

// The flat map of a place's surroundings: east and north metres from the place, scaled by the
// ellipsoid's radii of curvature at its latitude (the plane tangent to WGS84 there, as
// GeographicLib's LocalCartesian has it to first order). Within a few kilometres of the place, up
// to 65 degrees of latitude, it places points within a thousandth of their distance (at 80 degrees
// within a quarter of a percent); for the distance itself, use the geodesic (geo/Geodesic.h).

namespace sectavel {

struct PlanePoint {
    double east = 0.0;   // metres
    double north = 0.0;  // metres
};

class LocalPlane {
public:
    LocalPlane(double latitude, double longitude);

    // A position in metres east and north of the plane's origin; a longitude across the
    // antimeridian counts the short way round.
    PlanePoint at(double latitude, double longitude) const;

    struct Origin {
        double latitude, longitude;
    };
    Origin origin() const { return {latitude_, longitude_}; }
    double metresPerDegreeLatitude() const { return metresPerDegreeLatitude_; }
    double metresPerDegreeLongitude() const { return metresPerDegreeLongitude_; }

private:
    double latitude_, longitude_;
    double metresPerDegreeLatitude_, metresPerDegreeLongitude_;
};

}  // namespace sectavel
