#pragma once

#include <filesystem>
#include <iosfwd>

#include "tools/cli/EventWriter.h"

namespace sectavel {

struct LiveOptions {
    std::filesystem::path programFolder;  // settings.ini, sounds/, logs/
    std::filesystem::path soundsFolder;   // the sound files; empty: sounds/ in the program folder
    EventFormat format = EventFormat::Text;
    int commandFd = 0;                    // where the commands come from, one per line
    bool recordNmea = false;              // each drive's raw NMEA data to logs/drive-*.nmea
};

// The program without a window on the real platform: the real clock, the serial port (through
// the receiver thread) or gpsd as the settings choose, sound on the sound card, the keep-alive on
// the desktop's buses. Commands come one per line as in a replay script without the time
// ("START", "LIMIT 110", "EXIT"); the end of the input is EXIT. Events are written as the replay
// writes them, "t" in ms since the start. Message boxes are answered at once (Yes to Clear Log).
int runLive(const LiveOptions& options, std::ostream& out);

}  // namespace sectavel
