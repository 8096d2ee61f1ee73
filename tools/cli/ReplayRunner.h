#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <iosfwd>
#include <string>

#include "tools/cli/EventWriter.h"
#include "tools/cli/ReplayScript.h"

namespace sectavel {

class TForm1;

// Follows a replay from inside: the window and the monitor after each monitor pass, the gantries
// as the car passes them and the journey records. t is ms since the run began, now the simulated
// local date-time (day count).
class ReplayObserver {
public:
    virtual ~ReplayObserver() = default;
    // The window exists (before FormCreate).
    virtual void attach(const TForm1& form) = 0;
    // After each monitor pass, when its tick event is written.
    virtual void tick(std::int64_t t, double now, const TForm1& form) = 0;
    // A gantry found by the gantry search, inside the monitor pass, before the section starts
    // (start) or before the monitor is reset (end): the form still holds the section's totals.
    virtual void gantry(std::int64_t t, double now, const TForm1& form, bool start) = 0;
    // The window model closes the stretch on show (TForm1::onStretchClosing); its record, when
    // one is written, follows.
    virtual void stretchClosing(std::int64_t t, const TForm1& form) = 0;
    // The receiver handed a block over (a plain log's cycle carries the date its RMC gives).
    virtual void block(std::int64_t t, const ReplayItem& item) = 0;
    // A journey record was written.
    virtual void record(std::int64_t t, const std::string& key, const std::string& value) = 0;
    // The run has ended (after FormDestroy).
    virtual void finished(std::int64_t t, double now, const TForm1& form) = 0;
};

struct ReplayOptions {
    std::filesystem::path programFolder;  // settings.ini, sounds/, logs/
    double startTime = 0.0;               // local day count at time 0
    EventFormat format = EventFormat::Text;
    ReplayObserver* observer = nullptr;   // told of the drive as it runs (the drive report)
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
