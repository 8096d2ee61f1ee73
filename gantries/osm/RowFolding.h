#pragma once

// Gantry rows too near one another to be told apart by a passing car, folded into one.

#include <cstddef>
#include <vector>

#include "gantries/osm/GantryRow.h"

namespace sectavel::osm {

// Two gantries of the same direction of travel less than this apart are within the passage
// radius (200 m) of one car at the same moment: the search would report them in turn, pass
// after pass. Such rows are folded into one.
inline constexpr double kFoldDistanceKm = 0.4;

// Folds rows less than kFoldDistanceKm apart whose headings lie within 75 degrees into one row:
// a start row when any of them is one (the one with the lowest node id), else the end row with
// the lowest node id. Passing a start gantry inside a section closes the earlier stretch, so the
// end gantry just before a start gantry is not needed. Returns how many rows were dropped.
std::size_t foldNearbyRows(std::vector<GantryRow>& rows);

}  // namespace sectavel::osm
