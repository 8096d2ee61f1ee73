#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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

// The same on items as a reader gives them, each read when the run gets to it, so that the
// input is never held whole. Once the program has ended (EXIT), the rest of the input is read
// without running it. A ReplayScriptError met on the way ends the run where it stands (the
// events before it have been written) and is passed on.
int runReplay(ReplayReader& reader, const ReplayOptions& options, std::ostream& out);

// Gives the next item of a run, nullopt after the last.
using ReplayItemSource = std::function<std::optional<ReplayItem>()>;
int runReplay(const ReplayItemSource& nextItem, const ReplayOptions& options, std::ostream& out);

}  // namespace sectavel
