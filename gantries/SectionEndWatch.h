#pragma once

#include <cstddef>
#include <vector>

#include "gantries/GantryList.h"

namespace sectavel {

// How far ahead of its start gantry a section's end gantry may stand (the longest sections run
// about 30 km), and how far the car must have moved back from its closest approach to a gantry
// before it counts as moving away from it (a motorway's bends take it away from a gantry ahead
// by far less than this; a car that left at an exit soon moves further).
inline constexpr double kSectionReachKm = 40.0;
inline constexpr double kMovedAwayKm = 1.5;

// The gantries a section begun at a start gantry may end at, and whether the car has moved
// away from all of them: it has left the section before its end gantry. Every readable row ahead
// of the start gantry within kSectionReachKm counts, start rows too (an end gantry that starts
// the next section), whatever its heading: more rows only make the car less readily "gone".
class SectionEndWatch {
public:
    // Follows the rows of the section that starts at `startRow` of the list.
    void begin(const GantryList& list, std::size_t startRow);
    void clear() { ends_.clear(); }
    bool watching() const { return !ends_.empty(); }

    // Takes the car's position; true once it stands kMovedAwayKm beyond its closest approach to
    // every row followed (never while no row is followed).
    bool movedAwayFromAll(double latitude, double longitude);

private:
    struct End {
        double latitude, longitude;
        double closestKm;
    };
    std::vector<End> ends_;
};

}  // namespace sectavel
