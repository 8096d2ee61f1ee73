#pragma once

#include <optional>

namespace sectavel {

// The line a gantry times a car at: through the gantry, at right angles to the direction of
// travel it controls. Worked on the flat map of the gantry's surroundings (north and east scaled
// by the ellipsoid's radii of curvature at its latitude), which at the few hundred metres
// involved differs from the ellipsoid by centimetres.
struct GantryLine {
    double latitude = 0.0, longitude = 0.0;  // degrees
    double heading = 0.0;                    // degrees, the direction of travel it controls
};

// One fix as the crossing needs it: where, and when on the monotonic tick.
struct LinePoint {
    double latitude = 0.0, longitude = 0.0;
    double tickMs = 0.0;
};

// Where and when a car crossed a gantry line between two fixes.
struct LineCrossing {
    double fraction = 0.0;  // of the way from the first fix to the second, in [0, 1]
    double latitude = 0.0, longitude = 0.0;
    double tickMs = 0.0;
};

// Metres the place lies past the line along the gantry's heading: negative short of it.
double metresPastLine(const GantryLine& line, double latitude, double longitude);

// Metres the place lies beside the gantry, across its heading: positive to the right of the
// direction of travel.
double metresBesideGantry(const GantryLine& line, double latitude, double longitude);

// The crossing of the line in its own direction of travel between the fix `from` (short of the
// line) and the fix `to` (on it or past it), linear between the two on the signed distance along
// the heading. None when the two fixes lie on the same side, when the car went back across it,
// or when it crossed further than lateralLimitMetres from the gantry (another road).
std::optional<LineCrossing> gantryLineCrossing(const GantryLine& line, const LinePoint& from, const LinePoint& to,
                                               double lateralLimitMetres);

}  // namespace sectavel
