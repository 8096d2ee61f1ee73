#pragma once

#include "common/GpsFix.h"
#include "common/PassageResult.h"
#include "gantries/GantryDetection.h"
#include "gantries/GantryList.h"

// The gantry searches as they were before the rows were read once and placed in a grid: each
// search walks every row in list order and splits and reads its text as it goes. Kept as the
// reference the indexed searches must agree with exactly.
namespace sectavel::plainscan {

PassageResult findPassedGantry(const GantryList& list, const GpsFix& fix, int& lastMatchedGantry,
                               bool& passingLastGantry);
bool sameDirectionRowWithin(const GantryList& list, double longitude, double latitude, double heading,
                            double radiusKm);
double distanceToNextGantry(const GantryList& list, const GpsFix& fix);

}  // namespace sectavel::plainscan
