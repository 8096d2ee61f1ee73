#pragma once

namespace sectavel {

// What the gantry search reports for the vehicle's position now: no gantry, a start gantry (a
// monitored section begins) or an end gantry (it ends).
enum PassageResult : int { kNoPassage = 0, kStartGantry = 1, kEndGantry = 2 };

}  // namespace sectavel
