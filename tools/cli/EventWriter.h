#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialogs.h"

namespace sectavel {

enum class EventFormat { Text, Json };

enum class LabelColor { White, Grey };

// What the window shows after one monitor pass. Field names are the window's element names.
struct TickEvent {
    std::string Label1;  // average
    LabelColor Label1Color = LabelColor::White;
    std::string attvel;    // current speed
    std::string sugg2min;  // distance to the next gantry
    std::string sugg2km;   // suggested speed
    std::string maxspeed;  // the speed-limit sign: the driver's limit, or a section's own while it runs
    std::string Image1;    // name of the picture shown
    int signal = 0;        // signal bar position
    bool Tracking = false;
    bool MonitoringActive = false;
    double TotalDistance = 0.0;  // km
};

// One monitored section for the closing table of the text log.
struct SectionRow {
    double startTime = 0.0;         // day count
    std::optional<double> endTime;  // day count; none while the section was still open
    double distanceKm = 0.0;
    std::string lastAverage;  // the average last shown, as shown ("" if none)
    std::string limit;        // the speed-limit box
    bool exceeded = false;    // the average at the section's end was above the limit ("-" in the
                              // table when the limit is not a whole number: there is none to exceed)
    double secondsAbove = 0.0;  // how long the average shown was above the limit
    bool leftBeforeEnd = false;  // the car left before the end gantry: no verdict
};

// Writes what happens during a replay, one event per line, in the order given.
//
// Json: one object per line with "t" (ms) and "event" first; texts are written as UTF-8 with
// JSON escapes (CR LF as \r\n); a byte sequence that is not UTF-8 is written as U+FFFD.
// Text: a log for reading, "  12.000 s  banner   text", line breaks inside a text shown as " / ",
// other control characters (and bytes that are not UTF-8) escaped as escapeControlCharacters
// writes them ("\x1b", "\u202e"), and a closing table of the monitored sections.
//
// Paths (sound, open) are written with "/" separators: "sounds\start.WAV" becomes
// "sounds/start.WAV".
class EventWriter {
public:
    EventWriter(std::ostream& out, EventFormat format);

    void tick(std::int64_t t, const TickEvent& tick);
    void banner(std::int64_t t, std::string_view text, bool dropped = false);
    // The held notice: a text that stays (a lost receiver, a section's result, the journey's
    // summary), or "" when it goes. Json: a "banner" event with "held": true (and an empty text
    // when it goes); Text: "banner   (held) text", "banner   (held: gone)".
    void heldBanner(std::int64_t t, std::string_view text);
    void sound(std::int64_t t, std::string_view file);
    void message(std::int64_t t, std::string_view caption, std::string_view text, Buttons buttons);
    void record(std::int64_t t, std::string_view key, std::string_view value);
    void open(std::int64_t t, std::string_view path);
    void error(std::int64_t t, std::string_view text);
    // ignored: the user could not give the command then (its menu item hidden or disabled), so it
    // did nothing.
    void command(std::int64_t t, std::string_view name, std::string_view argument = {}, bool ignored = false);

    // Text form only (the JSON stream carries events alone): the table of monitored sections.
    // speedUnit names the unit of the average and the limit ("km/h" or "mph").
    void sectionTable(const std::vector<SectionRow>& rows, std::string_view speedUnit);

    EventFormat format() const { return format_; }

private:
    void textLine(std::int64_t t, std::string_view event, std::string_view details);

    std::ostream& out_;
    EventFormat format_;
    std::string line_;  // a tick's JSON line, its storage kept from one tick to the next
};

// "sounds\start.WAV" -> "sounds/start.WAV".
std::string slashPath(std::string_view path);

}  // namespace sectavel
