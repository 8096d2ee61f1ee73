#pragma once

#include "common/GpsFix.h"
#include "common/PassageResult.h"
#include "gantries/GantryList.h"

namespace sectavel {

// Reach of a gantry: a vehicle within this distance of a row is passing it.
inline constexpr double kPassageRadiusKm = 0.2;

// Is the vehicle passing a gantry now: the first row (in list order) within 0.02 degree box and
// 200 m whose heading is within 75 degrees of the course. Returns the kind of the matched row and
// sets lastMatchedGantry to the matched row and passingLastGantry to true. A row that cannot be
// read ends the search with no passage.
//
// A gantry fires once per passage. While passingLastGantry holds, neither the row matched last
// nor any row within 200 m of it fires (two rows of one gantry: a position saved twice, an import
// beside a built-in row); passingLastGantry is cleared on the first search that finds the vehicle
// out of reach of all of them, and from then on they fire again like any other row. An end row
// with a start row of the same direction within 200 m of it (a gantry that ends one section and
// starts the next) counts once, as that start row.
PassageResult findPassedGantry(const GantryList& list, const GpsFix& fix, int& lastMatchedGantry,
                               bool& passingLastGantry);

// Does a row whose heading lies within 75 degrees of `heading` stand within radiusKm of the
// place? Rows that cannot be read are passed over.
bool sameDirectionRowWithin(const GantryList& list, double longitude, double latitude, double heading,
                            double radiusKm);

// Distance in km to the first row (list order) that lies ahead within 2.1 km, in the 0.15 degree
// box, heading within 75 degrees of the course; 2.1 when none. A row that cannot be read ends
// the search with 2.1.
double distanceToNextGantry(const GantryList& list, const GpsFix& fix);

}  // namespace sectavel
