#pragma once

#include <filesystem>
#include <iosfwd>

#include "tools/cli/EventWriter.h"
#include "tools/cli/ReplayScript.h"

namespace sectavel {

struct ReplayOptions {
    std::filesystem::path programFolder;  // settings.ini, sounds/, logs/
    double startTime = 0.0;               // local day count at time 0
    EventFormat format = EventFormat::Text;
};

// Runs the whole program headless on a scripted drive: the same window model, monitor, gantries
// and journal as the program, on a simulated clock. The receiver hands over the script's blocks at
// their times while it runs; the GPS service counts as absent, so the COM port is the source and
// opening it succeeds. Timer1 and Timer2 fire one interval after they are enabled and then every
// interval; waits (the banner's pause, sounds) take no simulated time, so passes never nest.
// Events are written to out as they happen. Returns the process exit status (0).
int runReplay(const ReplayScript& script, const ReplayOptions& options, std::ostream& out);

}  // namespace sectavel
