#include "tools/cli/ReplayScript.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <utility>

#include "common/SplitString.h"
#include "input/NmeaParser.h"

namespace sectavel {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kExitDelayMs = 1000;
// Times beyond 15 digits (some 31 000 years) are refused as too large to be read.
constexpr std::size_t kMaxTimeDigits = 15;
// A drive, script or log, lasts at most ten days: its work and output stay bounded.
constexpr std::int64_t kMaxRunMs = 10 * kDayMs;
// No line of a script or a log comes near this (a sentence has at most 82 characters).
constexpr std::size_t kMaxLineBytes = 65536;

struct CommandName {
    ReplayCommand command;
    std::string_view name;
};

constexpr std::array<CommandName, 16> kCommands{{
    {ReplayCommand::Start, "START"},
    {ReplayCommand::Stop, "STOP"},
    {ReplayCommand::Exit, "EXIT"},
    {ReplayCommand::Auto, "AUTO"},
    {ReplayCommand::KmhMph, "KMHMPH"},
    {ReplayCommand::Language, "LANGUAGE"},
    {ReplayCommand::Alarm, "ALARM"},
    {ReplayCommand::SetComPort, "SETCOMPORT"},
    {ReplayCommand::RecordLog, "RECORDLOG"},
    {ReplayCommand::StopRecordLog, "STOPRECORDLOG"},
    {ReplayCommand::ShowLogs, "SHOWLOGS"},
    {ReplayCommand::ClearLog, "CLEARLOG"},
    {ReplayCommand::SavePos, "SAVEPOS"},
    {ReplayCommand::About, "ABOUT"},
    {ReplayCommand::Limit, "LIMIT"},
    {ReplayCommand::Port, "PORT"},
}};

std::string knownCommandList() {
    std::string list;
    for (const auto& c : kCommands) {
        if (!list.empty()) list += ' ';
        list += c.name;
    }
    return list;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Blanks and control characters: every byte of code 32 or less (bytes above 127 are text).
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool isAllBlank(std::string_view s) {
    for (char c : s)
        if (!isBlank(c)) return false;
    return true;
}

std::string_view trimBlankOrControl(std::string_view s) {
    while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

struct Line {
    std::string_view text;
    int number;
};

// Splits at LF, CR LF, CR CR LF (one line end each) and lone CRs (one line end per CR).
std::vector<Line> splitLines(std::string_view all) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < all.size()) {
        if (all[i] == '\n') {
            lines.push_back({all.substr(start, i - start), number++});
            start = ++i;
        } else if (all[i] == '\r') {
            const std::size_t end = i;
            while (i < all.size() && all[i] == '\r') ++i;
            if (i < all.size() && all[i] == '\n') {
                ++i;
                lines.push_back({all.substr(start, end - start), number++});
            } else {
                lines.push_back({all.substr(start, end - start), number++});
                for (std::size_t extra = end + 1; extra < i; ++extra) lines.push_back({{}, number++});
            }
            start = i;
        } else {
            ++i;
        }
    }
    if (start < all.size()) lines.push_back({all.substr(start), number});
    return lines;
}

std::string readAll(std::istream& in) {
    if (!in) throw ReplayScriptError(0, "cannot read the input");
    std::string all;
    std::array<char, 65536> buffer{};
    std::size_t lineBytes = 0;  // of the line being read
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            lineBytes = buffer[i] == '\n' || buffer[i] == '\r' ? 0 : lineBytes + 1;
            if (lineBytes > kMaxLineBytes) {
                all.append(buffer.data(), i);
                throw ReplayScriptError(splitLines(all).back().number,
                                        "line longer than " + std::to_string(kMaxLineBytes) +
                                            " bytes: not a script or an NMEA log");
            }
        }
        all.append(buffer.data(), n);
    }
    if (in.bad()) throw ReplayScriptError(0, "reading the input failed");
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (all.starts_with(bom)) all.erase(0, bom.size());
    return all;
}

// ---- script form ----------------------------------------------------------------------------

std::int64_t parseTime(std::string_view token, int line) {
    if (token.empty()) throw ReplayScriptError(line, "missing time: write whole milliseconds, as in @1000");
    for (char c : token)
        if (!isDigit(c))
            throw ReplayScriptError(line,
                                    "bad time " + quoted(token) + ": write whole milliseconds, as in @1000");
    if (token.size() > kMaxTimeDigits)
        throw ReplayScriptError(line, "time " + quoted(token) + " is too large");
    std::int64_t t = 0;
    for (char c : token) t = t * 10 + (c - '0');
    if (t > kMaxRunMs)
        throw ReplayScriptError(line, "time " + quoted(token) + " is beyond ten days (" +
                                          std::to_string(kMaxRunMs) + " ms)");
    return t;
}

std::string_view takeToken(std::string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

class ScriptReader {
public:
    void read(const Line& line) {
        const std::string_view text = line.text;
        if (!text.empty() && text.front() == '#') return;
        if (!text.empty() && text.front() == '@') return blockLine(line);
        if (!text.empty() && text.front() == '!') return commandLine(line);
        if (openBlock_) {
            items_.back().block.append(text);
            items_.back().block.append("\r\n");
            return;
        }
        if (isAllBlank(text)) return;
        if (items_.empty())
            throw ReplayScriptError(line.number, "text before the first @ or ! line: start a block with @T");
        throw ReplayScriptError(line.number,
                                "text after a command line belongs to no block: start a block with @T");
    }

    std::vector<ReplayItem> take() { return std::move(items_); }

private:
    void checkOrder(std::int64_t t, int line) {
        if (!items_.empty() && t < items_.back().t)
            throw ReplayScriptError(
                line, "time goes back: " + std::to_string(t) + " after " + std::to_string(items_.back().t));
    }

    void blockLine(const Line& line) {
        std::string_view rest = line.text.substr(1);
        const std::int64_t t = parseTime(takeToken(rest), line.number);
        if (!isAllBlank(rest))
            throw ReplayScriptError(line.number,
                                    "unexpected text after the time of a block: the block's "
                                    "text goes on the lines that follow");
        checkOrder(t, line.number);
        ReplayItem item;
        item.t = t;
        item.kind = ReplayItemKind::Block;
        item.line = line.number;
        items_.push_back(std::move(item));
        openBlock_ = true;
    }

    void commandLine(const Line& line) {
        std::string_view rest = line.text.substr(1);
        const std::int64_t t = parseTime(takeToken(rest), line.number);
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        const std::string_view name = takeToken(rest);
        if (name.empty()) throw ReplayScriptError(line.number, "missing command after the time");
        const auto command = replayCommandFromName(name);
        if (!command)
            throw ReplayScriptError(
                line.number, "unknown command " + quoted(name) + " (known: " + knownCommandList() + ")");
        ReplayItem item;
        item.t = t;
        item.kind = ReplayItemKind::Command;
        item.command = *command;
        item.line = line.number;
        if (replayCommandTakesText(*command)) {
            if (!rest.empty()) item.argument = std::string(rest.substr(1));  // after the one blank
        } else if (!isAllBlank(rest)) {
            throw ReplayScriptError(line.number, std::string(name) + " takes no argument");
        }
        checkOrder(t, line.number);
        items_.push_back(std::move(item));
        openBlock_ = false;
    }

    std::vector<ReplayItem> items_;
    bool openBlock_ = false;
};

// ---- plain NMEA log -------------------------------------------------------------------------

// True when the sentence has no checksum, or one that matches (either case of hex digits).
bool checksumAllows(std::string_view sentence, std::size_t star) {
    if (star == std::string_view::npos) return true;
    if (sentence.size() < star + 3) return false;  // fewer than two digits after the star
    const std::string expected = calcChecksum(sentence.substr(0, star));
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    return upper(sentence[star + 1]) == expected[0] && upper(sentence[star + 2]) == expected[1];
}

// hhmmss with an optional fraction, as milliseconds of the day.
std::optional<std::int64_t> parseUtcField(std::string_view f) {
    if (f.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!isDigit(f[i])) return std::nullopt;
    std::int64_t fractionMs = 0;
    if (f.size() > 6) {
        if (f[6] != '.') return std::nullopt;
        std::int64_t scale = 100;
        for (std::size_t i = 7; i < f.size(); ++i) {
            if (!isDigit(f[i])) return std::nullopt;
            fractionMs += (f[i] - '0') * scale;
            scale /= 10;
        }
    }
    const auto two = [&](std::size_t at) { return (f[at] - '0') * 10 + (f[at + 1] - '0'); };
    const int hh = two(0), mm = two(2), ss = two(4);
    if (hh > 23 || mm > 59 || ss > 60) return std::nullopt;
    return ((hh * 60 + mm) * 60 + ss) * std::int64_t{1000} + fractionMs;
}

// The field that holds the time of the fix in sentences of this type (any talker), or 0 for none.
// ZDA is left out on purpose: some receivers send it with a clock that runs ahead of the fix.
std::size_t timeFieldOf(std::string_view tag) {
    if (tag.size() != 6 || tag[0] != '$' || tag[1] == 'P') return 0;
    const std::string_view type = tag.substr(3);
    if (type == "GLL") return 5;
    for (std::string_view withTime : {"RMC", "GGA", "GNS", "GBS", "GST", "GRS"})
        if (type == withTime) return 1;
    return 0;
}

// ddmmyy as a day count since 1970-01-01 (years 80-99 are 1980-1999, the others 2000-2079).
std::optional<std::int64_t> parseDateField(std::string_view f) {
    if (f.size() != 6) return std::nullopt;
    for (char c : f)
        if (!isDigit(c)) return std::nullopt;
    const auto two = [&](std::size_t at) { return (f[at] - '0') * 10 + (f[at + 1] - '0'); };
    const int yy = two(4);
    const std::chrono::year_month_day date{std::chrono::year{yy < 80 ? 2000 + yy : 1900 + yy},
                                           std::chrono::month{static_cast<unsigned>(two(2))},
                                           std::chrono::day{static_cast<unsigned>(two(0))}};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

// When a sentence says its fix was taken: the UTC time of day, and the date where it gives one
// (RMC of a valid fix).
struct Stamp {
    std::int64_t utc = 0;
    std::optional<std::int64_t> day;
};

std::optional<Stamp> sentenceTime(std::string_view sentence) {
    const std::size_t star = sentence.find('*');
    if (!checksumAllows(sentence, star)) return std::nullopt;
    const StringArray fields = SplitString(sentence.substr(0, star), ',');
    if (fields.empty()) return std::nullopt;
    const std::size_t index = timeFieldOf(fields[0]);
    if (index == 0 || index >= fields.size()) return std::nullopt;
    const auto utc = parseUtcField(fields[index]);
    if (!utc) return std::nullopt;
    Stamp stamp{*utc, std::nullopt};
    // Before its first fix a receiver may send the date of its own clock, which can be years off.
    if (fields[0].substr(3) == "RMC" && fields.size() > 9 && fields[2] == "A") stamp.day = parseDateField(fields[9]);
    return stamp;
}

// The first usable time among the sentences of a line (sentences glued together are each looked
// at), with a date from any of them that gives one for that time.
std::optional<Stamp> lineTime(std::string_view line) {
    std::optional<Stamp> found;
    std::size_t pos = line.find('$');
    while (pos != std::string_view::npos && !(found && found->day)) {
        const std::size_t next = line.find('$', pos + 1);
        const std::string_view sentence =
            line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (const auto stamp = sentenceTime(sentence)) {
            if (!found) found = stamp;
            else if (stamp->utc == found->utc) found->day = stamp->day;
        }
        pos = next;
    }
    return found;
}

struct Cycle {
    std::optional<std::int64_t> utc;
    std::optional<std::int64_t> day;  // the date, where a sentence of the cycle gives it
    std::string text;
    int firstLine = 0;
};

std::vector<ReplayItem> plainLogBlocks(const std::vector<Line>& lines, int& skipped) {
    std::vector<Cycle> cycles;
    for (const Line& line : lines) {
        const std::string_view sentence = trimBlankOrControl(line.text);
        if (sentence.empty()) continue;
        if (sentence.find('$') == std::string_view::npos) {
            ++skipped;
            continue;
        }
        const auto stamp = lineTime(sentence);
        const auto utc = stamp ? std::optional(stamp->utc) : std::nullopt;
        if (cycles.empty() || (utc && cycles.back().utc && *utc != *cycles.back().utc))
            cycles.push_back({utc, std::nullopt, {}, line.number});
        else if (utc && !cycles.back().utc)
            cycles.back().utc = utc;
        if (stamp && stamp->day && !cycles.back().day) cycles.back().day = stamp->day;
        cycles.back().text.append(sentence);
        cycles.back().text.append("\r\n");
    }
    if (cycles.empty()) return {};
    if (!cycles.front().utc)
        throw ReplayScriptError(cycles.front().firstLine,
                                "no sentence of the log carries a UTC time (RMC, GGA, GLL, ...), so its "
                                "receiver cycles cannot be told apart");

    // A cycle's time is its time of day plus an offset of whole days. A cycle with a date takes
    // the offset that its date gives against the date seen last; without one, the day rolls over
    // where the time of day goes back by more than half a day.
    struct DatedOffset {
        std::int64_t day;
        std::int64_t offset;
    };
    std::vector<ReplayItem> blocks;
    const std::int64_t first = *cycles.front().utc;
    std::int64_t dayOffset = 0;
    std::optional<DatedOffset> lastDated;
    std::int64_t newest = first;  // the latest absolute time so far
    std::int64_t lastT = 0;
    for (Cycle& cycle : cycles) {
        if (cycle.day && lastDated) {
            dayOffset = lastDated->offset + (*cycle.day - lastDated->day) * kDayMs;
        } else if (const std::int64_t absolute = *cycle.utc + dayOffset;
                   absolute < newest && newest - absolute > kDayMs / 2) {
            dayOffset += kDayMs;
        }
        if (cycle.day) lastDated = DatedOffset{*cycle.day, dayOffset};
        const std::int64_t absolute = *cycle.utc + dayOffset;
        if (absolute - first > kMaxRunMs)
            throw ReplayScriptError(cycle.firstLine,
                                    "the log's clock runs on beyond ten days after its first cycle");
        newest = std::max(newest, absolute);
        lastT = std::max(lastT, absolute - first);
        ReplayItem item;
        item.t = lastT;
        item.kind = ReplayItemKind::Block;
        item.block = std::move(cycle.text);
        item.line = cycle.firstLine;
        blocks.push_back(std::move(item));
    }
    return blocks;
}

ReplayItem defaultCommand(ReplayCommand command, std::int64_t t) {
    ReplayItem item;
    item.t = t;
    item.kind = ReplayItemKind::Command;
    item.command = command;
    return item;
}

}  // namespace

std::string_view replayCommandName(ReplayCommand command) {
    for (const auto& c : kCommands)
        if (c.command == command) return c.name;
    return {};
}

std::optional<ReplayCommand> replayCommandFromName(std::string_view name) {
    for (const auto& c : kCommands)
        if (c.name == name) return c.command;
    return std::nullopt;
}

bool replayCommandTakesText(ReplayCommand command) {
    return command == ReplayCommand::Limit || command == ReplayCommand::Port;
}

ReplayScriptError::ReplayScriptError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message),
      line_(line),
      message_(message) {}

ReplayScript parseReplayScript(std::istream& in) {
    const std::string all = readAll(in);
    const std::vector<Line> lines = splitLines(all);

    ReplayScript script;
    script.form = ReplayInputForm::PlainLog;
    for (const Line& line : lines)
        if (!line.text.empty() && (line.text.front() == '@' || line.text.front() == '!'))
            script.form = ReplayInputForm::Script;

    if (script.form == ReplayInputForm::Script) {
        ScriptReader reader;
        for (const Line& line : lines) reader.read(line);
        script.items = reader.take();
    } else {
        script.items = plainLogBlocks(lines, script.skippedLines);
    }

    bool anyCommand = false;
    bool anyExit = false;
    for (const ReplayItem& item : script.items) {
        if (item.kind != ReplayItemKind::Command) continue;
        anyCommand = true;
        anyExit = anyExit || item.command == ReplayCommand::Exit;
    }
    if (!anyCommand) script.items.insert(script.items.begin(), defaultCommand(ReplayCommand::Start, 0));
    if (!anyExit)
        script.items.push_back(defaultCommand(ReplayCommand::Exit, script.items.back().t + kExitDelayMs));
    return script;
}

// ---- date-times -----------------------------------------------------------------------------

namespace {

constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / std::chrono::December / 30};

}  // namespace

std::optional<double> parseStartDateTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS
    constexpr std::string_view shape = "0000-00-00T00:00:00";
    if (text.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? !isDigit(text[i]) : text[i] != shape[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 1900 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    const auto days = (std::chrono::sys_days{date} - kDayZero).count();
    return static_cast<double>(days) + ((hour * 60 + minute) * 60 + second) / 86400.0;
}

std::string formatDayCount(double dayCount) {
    if (!std::isfinite(dayCount) || dayCount < 0 || dayCount > 3'000'000) return "-";
    const auto totalSeconds = std::llround(dayCount * 86400.0);
    const auto days = totalSeconds / 86400;
    const auto secondOfDay = totalSeconds % 86400;
    const std::chrono::year_month_day date{kDayZero + std::chrono::days{days}};
    const int year = static_cast<int>(date.year());
    if (year < 1900 || year > 9999) return "-";
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02lld:%02lld:%02lld", year,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text.data();
}

}  // namespace sectavel
