#pragma once

namespace sectavel {

// Inverse geodetic problem on the WGS84 ellipsoid (Vincenty's iterative solution in the
// formulation of the NGS routine INVER1). Angles in degrees, distance in kilometres.
// dist: geodesic length; faz: azimuth at the first position towards the second; baz: azimuth at
// the second position towards the first; both in [0, 360] (360 only by rounding, for a direction
// a hair west of north). Coincident positions give 0, 0, 0; no convergence within 99 passes
// (nearly antipodal positions), or a coordinate that is not a finite number, gives -1, -1, -1.
void DistDirs_WGS84(double lat1, double lon1, double lat2, double lon2, double& dist, double& faz,
                    double& baz);

// Plain distance in km, longitude first (the order of gantry rows); 0 for coincident
// positions and on failure.
double distanza(double lon1, double lat1, double lon2, double lat2);

inline constexpr double kNotAhead = 2.1;

// Distance from the vehicle (second position) to the gantry (first position) when the gantry
// lies ahead within 75 degrees either side of the course over ground; kNotAhead otherwise.
double distanzadritta(double gantryLon, double gantryLat, double vehicleLon, double vehicleLat,
                      double course);

// True when heading lies strictly within 75 degrees of reference (references 0..360).
bool SameHeading(double heading, double reference);

}  // namespace sectavel
