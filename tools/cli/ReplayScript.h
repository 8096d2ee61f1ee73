#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel {

// The input of a replay: what the receiver hands over and what the user does, and when.
//
// Script form, line by line (the marks #, @ and ! count only as the first character of a line):
//   # comment                   a comment line, anywhere
//   @T                          a block that the receiver hands over at T ms after the run began;
//                               the following lines, up to the next @ or ! line, are its text,
//                               each line followed by CR LF (blank lines included)
//   !T COMMAND [ARGUMENT]       a user command at T ms: START, STOP, EXIT, AUTO, KMHMPH, LANGUAGE,
//                               ALARM, SETCOMPORT, RECORDLOG, STOPRECORDLOG, SHOWLOGS, CLEARLOG,
//                               SAVEPOS, ABOUT, and LIMIT text / PORT text (what the speed-limit or
//                               port box now holds). The text is the rest of the line after the one
//                               blank that follows the command, kept as it stands, so it may be
//                               empty or carry blanks; "!T LIMIT" alone empties the box.
// Times are whole milliseconds, never decreasing, at most ten days (864000000); items with the same
// time keep file order.
// Without any ! line, START is given at 0 (before anything else at 0); without EXIT, EXIT is
// given 1000 ms after the last item.
//
// Plain-log form: an input without any line that starts with @ or ! is a recorded NMEA log. Its
// sentences are grouped into receiver cycles (see parseReplayScript) and each cycle becomes one
// block; the defaults above apply.

enum class ReplayCommand {
    Start,
    Stop,
    Exit,
    Auto,
    KmhMph,
    Language,
    Alarm,
    SetComPort,
    RecordLog,
    StopRecordLog,
    ShowLogs,
    ClearLog,
    SavePos,
    About,
    Limit,
    Port,
};

// The command's name as written in a script ("START", "LIMIT", ...).
std::string_view replayCommandName(ReplayCommand command);
// The command of that exact (upper-case) name, if there is one.
std::optional<ReplayCommand> replayCommandFromName(std::string_view name);
// LIMIT and PORT carry a text; the others take none.
bool replayCommandTakesText(ReplayCommand command);

enum class ReplayItemKind { Block, Command };

struct ReplayItem {
    std::int64_t t = 0;  // ms since the run began
    ReplayItemKind kind = ReplayItemKind::Block;
    std::string block;                             // Block: the text, every line ending in CR LF
    ReplayCommand command = ReplayCommand::Start;  // Command
    std::string argument;                          // Command: the LIMIT/PORT text, else empty
    int line = 0;  // the @ / ! line (script) or the cycle's first sentence (plain log); 0 if added
    std::optional<std::int64_t> utcDay;  // plain log: the date of the cycle's RMC of a valid fix, as
                                         // days since 1970-01-01 (UTC)

    friend bool operator==(const ReplayItem&, const ReplayItem&) = default;
};

enum class ReplayInputForm { Script, PlainLog };

// Something the reader met and went past, at a line of the input (a fault of the receiver's clock).
struct ReplayNotice {
    int line = 0;
    std::string message;

    friend bool operator==(const ReplayNotice&, const ReplayNotice&) = default;
};
using ReplayNoticeSink = std::function<void(const ReplayNotice&)>;

struct ReplayScript {
    ReplayInputForm form = ReplayInputForm::Script;
    std::vector<ReplayItem> items;  // in the order they run
    int skippedLines = 0;           // plain log: lines that held no NMEA sentence (blank ones aside)
    std::vector<ReplayNotice> notices;
};

// A malformed or unreadable input. what() reads "line N: message" (just the message when no
// line applies); line() is 0 then.
class ReplayScriptError : public std::runtime_error {
public:
    ReplayScriptError(int line, const std::string& message);
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    int line_;
    std::string message_;
};

// Reads an input item by item, as the run takes them: a plain log one receiver cycle at a time
// (the cycle is complete when the first sentence of the next one is read; until the log has shown
// where its cycles begin, at most 64 cycles wait), a script one item at a time. Memory stays flat
// in the length of the input; only a script without any command holds its items until the end,
// since its START at 0 must come first. The rules and errors are those
// of parseReplayScript; an error is thrown when the reading gets to it, so the items before it
// have been given.
class ReplayReader {
public:
    // Throws ReplayScriptError when the stream cannot be read at all. Notices go to the sink as
    // the reading meets them.
    explicit ReplayReader(std::istream& in, ReplayNoticeSink notices = {});
    ~ReplayReader();
    ReplayReader(const ReplayReader&) = delete;
    ReplayReader& operator=(const ReplayReader&) = delete;

    // The next item in run order, nullopt after the last. Throws ReplayScriptError.
    std::optional<ReplayItem> next();
    // The form of the input, once a line that tells it was read (a plain log until then).
    ReplayInputForm form() const;
    // Plain log: lines read so far that held no NMEA sentence (blank ones aside).
    int skippedLines() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a whole input. Throws ReplayScriptError for a malformed input (unknown command, bad or
// decreasing time, text before the first @ or ! line or after a command, an argument where none
// is taken, a missing command) and for a stream that fails while being read.
//
// Line ends may be LF, CR LF, CR or CR CR LF in either form; a UTF-8 byte-order mark is ignored.
//
// Plain-log grouping: blank lines are skipped, and so are lines without any "$" (a logger's own
// notes); a sentence line is kept with blanks and control characters at its ends removed. A new
// cycle starts with a sentence whose UTC time of the fix differs from the cycle's (RMC, GGA, GNS,
// GBS, GST, GRS: field 1; GLL: field 5; any talker; in a line of sentences glued together, the
// first that carries a time). Other sentences (GSA, GSV, RMB, VTG, ZDA, proprietary ones), and
// those with an empty or malformed time or with a checksum that does not match, belong to the
// cycle whose timed sentences they follow, those before the first time to the first cycle; but
// where the log shows that the receiver sends its GSA before the timed sentences of its cycle
// (the GSA's HDOP is that of the next cycle's GGA, not of the one before), the untimed sentences
// from that GSA on belong to the next cycle (see PlainLogReader in the source).
// Each cycle arrives its UTC date-time's step after the cycle before (the first at 0): the date is
// the one of the cycle's RMC of a valid fix (status A); a cycle without one keeps the day of the
// cycle before, and where its time goes back by more than half a day the day rolls over
// (midnight). A step back, or one of more than ten minutes ahead, is a fault of the receiver's
// clock: the cycle arrives one cadence (the last step that was no fault, else 1 s) after the one
// before, and a notice names its line. A log with sentences but no usable time anywhere, or whose
// cycles arrive beyond ten days after its first, is an error.
//
// Either form: a line longer than 65536 bytes is an error.
ReplayScript parseReplayScript(std::istream& in);

// A --start value "YYYY-MM-DDTHH:MM:SS" (local date-time, year 1900 to 9999) as a day count
// with fraction since 1899-12-30 00:00; nullopt when malformed or not a real date-time.
std::optional<double> parseStartDateTime(std::string_view text);

// A day count as "YYYY-MM-DD HH:MM:SS" (the second it falls in, once rounded to the millisecond,
// as the journal and the drive's page show it); "-" when not finite or outside the years 1900 to 9999.
std::string formatDayCount(double dayCount);

}  // namespace sectavel
