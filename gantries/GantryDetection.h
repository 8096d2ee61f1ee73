#pragma once

#include "common/GpsFix.h"
#include "common/PassageResult.h"
#include "gantries/GantryList.h"

namespace sectavel {

// Is the vehicle passing a gantry now: the first row (in list order, skipping lastMatchedGantry)
// within 0.02 degree box and 200 m whose heading is within 75 degrees of the course. Returns
// the kind of the matched row and sets lastMatchedGantry to it. A row that cannot be read ends
// the search with no passage.
PassageResult findPassedGantry(const GantryList& list, const GpsFix& fix, int& lastMatchedGantry);

// Distance in km to the first row (list order) that lies ahead within 2.1 km, in the 0.15 degree
// box, heading within 75 degrees of the course; 2.1 when none. A row that cannot be read ends
// the search with 2.1.
double distanceToNextGantry(const GantryList& list, const GpsFix& fix);

}  // namespace sectavel
