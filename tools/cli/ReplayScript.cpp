#include "tools/cli/ReplayScript.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <istream>
#include <utility>

#include "common/TrimText.h"
#include "input/ReceiverCycles.h"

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

bool isAllBlank(std::string_view s) {
    for (char c : s)
        if (!isBlank(c)) return false;
    return true;
}

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Reads an input line by line, splitting at LF, CR LF, CR CR LF (one line end each) and lone CRs
// (one line end per CR), numbering the lines from 1. A UTF-8 byte-order mark at the start is
// dropped. A line longer than kMaxLineBytes is refused as soon as it gets there.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {
        if (!in_) throw ReplayScriptError(0, "cannot read the input");
    }

    // The next line into text; false at the end of the input.
    bool next(std::string& text, int& number) {
        text.clear();
        if (pendingEmpty_ > 0) {
            --pendingEmpty_;
            number = ++number_;
            return true;
        }
        bool any = false;
        for (;;) {
            if (pos_ == len_ && !fill()) {
                if (!any) return false;
                break;
            }
            any = true;
            const char* begin = buffer_.data() + pos_;
            const char* end = buffer_.data() + len_;
            const char* stop = begin;
            while (stop != end && *stop != '\n' && *stop != '\r') ++stop;
            const std::size_t n = static_cast<std::size_t>(stop - begin);
            if (text.size() + n > kMaxLineBytes) {
                throw ReplayScriptError(number_ + 1, "line longer than " + std::to_string(kMaxLineBytes) +
                                                         " bytes: not a script or an NMEA log");
            }
            text.append(begin, n);
            pos_ += n;
            if (stop == end) continue;
            const char c = buffer_[pos_++];
            if (c == '\r') {
                int extraCrs = 0;
                while (peek() == '\r') {
                    ++pos_;
                    ++extraCrs;
                }
                if (peek() == '\n') ++pos_;
                else pendingEmpty_ = extraCrs;
            }
            break;
        }
        number = ++number_;
        if (number_ == 1 && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
        return true;
    }

private:
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    bool fill() {
        if (!in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size())) && in_.gcount() == 0) {
            if (in_.bad()) throw ReplayScriptError(0, "reading the input failed");
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(in_.gcount());
        return true;
    }
    int peek() {
        if (pos_ == len_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }

    std::istream& in_;
    std::array<char, 65536> buffer_{};
    std::size_t pos_ = 0, len_ = 0;
    int number_ = 0;
    int pendingEmpty_ = 0;  // empty lines still to give: the extra CRs of a CR CR ... line end
};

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

// Script lines in, items out. A block is complete when the next @ or ! line or the end comes.
class ScriptReader {
public:
    void read(std::string_view text, int number) {
        if (!text.empty() && text.front() == '#') return;
        if (!text.empty() && text.front() == '@') return blockLine(text, number);
        if (!text.empty() && text.front() == '!') return commandLine(text, number);
        if (open_) {
            open_->block.append(text);
            open_->block.append("\r\n");
            return;
        }
        if (isAllBlank(text)) return;
        if (!lastT_)
            throw ReplayScriptError(number, "text before the first @ or ! line: start a block with @T");
        throw ReplayScriptError(number, "text after a command line belongs to no block: start a block with @T");
    }

    // The block still open, at the end of the input.
    void finish(std::deque<ReplayItem>& out) {
        if (open_) out.push_back(std::move(*open_));
        open_.reset();
    }

    // Items completed since the last call are moved to out.
    void take(std::deque<ReplayItem>& out) {
        for (ReplayItem& item : done_) out.push_back(std::move(item));
        done_.clear();
    }

private:
    void checkOrder(std::int64_t t, int line) {
        if (lastT_ && t < *lastT_)
            throw ReplayScriptError(line, "time goes back: " + std::to_string(t) + " after " + std::to_string(*lastT_));
    }

    void blockLine(std::string_view text, int number) {
        std::string_view rest = text.substr(1);
        const std::int64_t t = parseTime(takeToken(rest), number);
        if (!isAllBlank(rest))
            throw ReplayScriptError(number,
                                    "unexpected text after the time of a block: the block's "
                                    "text goes on the lines that follow");
        checkOrder(t, number);
        close();
        ReplayItem item;
        item.t = t;
        item.kind = ReplayItemKind::Block;
        item.line = number;
        open_ = std::move(item);
        lastT_ = t;
    }

    void commandLine(std::string_view text, int number) {
        std::string_view rest = text.substr(1);
        const std::int64_t t = parseTime(takeToken(rest), number);
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        const std::string_view name = takeToken(rest);
        if (name.empty()) throw ReplayScriptError(number, "missing command after the time");
        const auto command = replayCommandFromName(name);
        if (!command)
            throw ReplayScriptError(number,
                                    "unknown command " + quoted(name) + " (known: " + knownCommandList() + ")");
        ReplayItem item;
        item.t = t;
        item.kind = ReplayItemKind::Command;
        item.command = *command;
        item.line = number;
        if (replayCommandTakesText(*command)) {
            if (!rest.empty()) item.argument = std::string(rest.substr(1));  // after the one blank
        } else if (!isAllBlank(rest)) {
            throw ReplayScriptError(number, std::string(name) + " takes no argument");
        }
        checkOrder(t, number);
        close();
        done_.push_back(std::move(item));
        lastT_ = t;
    }

    void close() {
        if (open_) done_.push_back(std::move(*open_));
        open_.reset();
    }

    std::vector<ReplayItem> done_;
    std::optional<ReplayItem> open_;  // the block whose lines are being read
    std::optional<std::int64_t> lastT_;
};

// ---- plain NMEA log -------------------------------------------------------------------------

// A step of the log's clock beyond this is no cadence of a receiver but a fault of its clock.
constexpr std::int64_t kMaxCycleStepMs = 10 * 60 * 1000;
constexpr std::int64_t kDefaultCadenceMs = 1000;

std::string secondsText(std::int64_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms % 1000));
        text += fraction;
        while (text.back() == '0') text.pop_back();
    }
    return text + " s";
}

// Plain-log lines in, one block per receiver cycle out: the cycles as the receiver sent them
// (input/ReceiverCycles.h), each placed on the run's time line.
//
// Each cycle arrives the step of the log's clock after the one before; a step back, or one of
// more than ten minutes ahead, is a fault of the receiver's clock (a cold boot, the 1024-week
// rollover): the cycle arrives one cadence (the last step that was not a fault) after the one
// before, and the line is named in a notice.
class PlainLogReader {
public:
    explicit PlainLogReader(ReplayNoticeSink& notices) : notices_(notices) {}

    void read(std::string_view text, int number) {
        const std::string_view sentence = trimBlankOrControl(text);
        if (sentence.empty()) return;
        if (sentence.find('$') == std::string_view::npos) {
            ++skipped_;
            return;
        }
        cycles_.add(sentence, number);
        placeSettled();
    }

    void finish() {
        cycles_.finish();
        placeSettled();
    }

    void take(std::deque<ReplayItem>& out) {
        for (ReplayItem& item : done_) out.push_back(std::move(item));
        done_.clear();
    }

    int skipped() const { return skipped_; }

private:
    void placeSettled() {
        while (auto cycle = cycles_.next()) place(*cycle);
    }

    // A cycle's time is its time of day plus an offset of whole days. A cycle with a date takes
    // the offset that its date gives against the date seen last; without one, the day rolls over
    // where the time of day goes back by more than half a day.
    void place(const ReceiverCycle& cycle) {
        if (!cycle.utcMs) {
            // The first cycle gathers every sentence up to the first time, so it lacks one only
            // when no sentence of the log has any.
            throw ReplayScriptError(cycle.lines.front().number,
                                    "no sentence of the log carries a UTC time (RMC, GGA, GLL, ...), so "
                                    "its receiver cycles cannot be told apart");
        }
        if (cycle.day && lastDated_) {
            dayOffset_ = lastDated_->offset + (*cycle.day - lastDated_->day) * kDayMs;
        } else if (const std::int64_t absolute = *cycle.utcMs + dayOffset_;
                   previous_ && absolute < *previous_ && *previous_ - absolute > kDayMs / 2) {
            dayOffset_ += kDayMs;
        }
        if (cycle.day) lastDated_ = DatedOffset{*cycle.day, dayOffset_};
        const std::int64_t absolute = *cycle.utcMs + dayOffset_;
        if (previous_) {
            const std::int64_t step = absolute - *previous_;
            if (step > 0 && step <= kMaxCycleStepMs) {
                lastT_ += step;
                cadence_ = step;
            } else {
                lastT_ += cadence_;
                if (notices_)
                    notices_(ReplayNotice{cycle.timedLine,
                                          std::string("the receiver's clock ") +
                                              (step <= 0 ? "steps back " + secondsText(-step)
                                                         : "jumps " + secondsText(step) + " ahead") +
                                              "; the replay takes the cycle " + secondsText(cadence_) +
                                              " after the one before, at the log's cadence"});
            }
            if (lastT_ > kMaxRunMs)
                throw ReplayScriptError(cycle.timedLine, "the log runs on beyond ten days after its first cycle");
        }
        previous_ = absolute;
        ReplayItem item;
        item.t = lastT_;
        item.kind = ReplayItemKind::Block;
        for (const CycleLine& line : cycle.lines) {
            item.block.append(line.text);
            item.block.append("\r\n");
        }
        item.line = cycle.lines.front().number;
        item.utcDay = cycle.day;
        done_.push_back(std::move(item));
    }

    struct DatedOffset {
        std::int64_t day;
        std::int64_t offset;
    };

    ReplayNoticeSink& notices_;
    ReceiverCycles cycles_;
    std::vector<ReplayItem> done_;
    int skipped_ = 0;
    std::int64_t dayOffset_ = 0;
    std::optional<DatedOffset> lastDated_;
    std::optional<std::int64_t> previous_;  // the cycle before's absolute time
    std::int64_t cadence_ = kDefaultCadenceMs;
    std::int64_t lastT_ = 0;
};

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

struct ReplayReader::State {
    State(std::istream& in, ReplayNoticeSink sink) : lines(in), notices(std::move(sink)) {}

    LineReader lines;
    ReplayNoticeSink notices;
    std::string line;
    std::optional<ReplayInputForm> form;  // unknown until the first line that tells
    // Comment and blank lines before the form is known: a log takes them as its own lines.
    std::vector<std::pair<std::string, int>> early;
    int firstText = 0;  // plain log: the first line that is neither blank nor a comment
    ScriptReader script;
    PlainLogReader log{notices};
    std::deque<ReplayItem> got;    // items as the form's reader completes them
    std::deque<ReplayItem> held;   // script items before its first command: START may go first
    std::deque<ReplayItem> ready;  // in run order
    bool holding = true;
    bool anyExit = false;
    std::int64_t lastT = 0;
    bool ended = false;

    void emit(ReplayItem item) {
        lastT = item.t;
        ready.push_back(std::move(item));
    }

    void startNow() {
        emit(defaultCommand(ReplayCommand::Start, 0));
        holding = false;
    }

    void decide(ReplayInputForm chosen, int number) {
        form = chosen;
        if (chosen == ReplayInputForm::PlainLog) {
            firstText = number;
            startNow();  // a log gives no commands
            for (const auto& [text, at] : early) log.read(text, at);
        } else {
            for (const auto& [text, at] : early) script.read(text, at);
        }
        early.clear();
        early.shrink_to_fit();
    }

    void readLine(std::string_view text, int number) {
        const bool marked = !text.empty() && (text.front() == '@' || text.front() == '!');
        if (!form) {
            if (marked) decide(ReplayInputForm::Script, number);
            else if ((!text.empty() && text.front() == '#') || isAllBlank(text)) {
                early.emplace_back(text, number);
                return;
            } else decide(ReplayInputForm::PlainLog, number);
        }
        if (*form == ReplayInputForm::Script) return script.read(text, number);
        // A line with @ or ! makes the input a script, one with text before its first item.
        if (marked) throw ReplayScriptError(firstText, "text before the first @ or ! line: start a block with @T");
        log.read(text, number);
    }

    void pass(std::deque<ReplayItem>& items) {
        for (ReplayItem& item : items) {
            if (item.kind == ReplayItemKind::Command) {
                anyExit = anyExit || item.command == ReplayCommand::Exit;
                if (holding) {
                    holding = false;
                    for (ReplayItem& earlier : held) emit(std::move(earlier));
                    held.clear();
                }
            }
            if (holding) held.push_back(std::move(item));
            else emit(std::move(item));
        }
        items.clear();
    }

    void end() {
        ended = true;
        if (!form) decide(ReplayInputForm::PlainLog, 0);
        if (*form == ReplayInputForm::Script) script.finish(got);
        else log.finish();
    }

    // Reads on until an item is ready or the input has ended.
    void fill() {
        while (ready.empty() && !ended) {
            int number = 0;
            if (lines.next(line, number)) readLine(line, number);
            else end();
            if (form == ReplayInputForm::Script) script.take(got);
            else if (form == ReplayInputForm::PlainLog) log.take(got);
            pass(got);
            if (ended) {
                if (holding) {  // without any command, START at 0 comes before anything else
                    startNow();
                    for (ReplayItem& earlier : held) emit(std::move(earlier));
                    held.clear();
                }
                if (!anyExit) emit(defaultCommand(ReplayCommand::Exit, lastT + kExitDelayMs));
            }
        }
    }
};

ReplayReader::ReplayReader(std::istream& in, ReplayNoticeSink notices)
    : state_(std::make_unique<State>(in, std::move(notices))) {}
ReplayReader::~ReplayReader() = default;

std::optional<ReplayItem> ReplayReader::next() {
    state_->fill();
    if (state_->ready.empty()) return std::nullopt;
    ReplayItem item = std::move(state_->ready.front());
    state_->ready.pop_front();
    return item;
}

ReplayInputForm ReplayReader::form() const {
    return state_->form.value_or(ReplayInputForm::PlainLog);
}

int ReplayReader::skippedLines() const {
    return state_->log.skipped();
}

ReplayScript parseReplayScript(std::istream& in) {
    ReplayScript script;
    ReplayReader reader(in, [&script](const ReplayNotice& notice) { script.notices.push_back(notice); });
    while (auto item = reader.next()) script.items.push_back(std::move(*item));
    script.form = reader.form();
    script.skippedLines = reader.skippedLines();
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
    // To the millisecond, then the whole second it falls in, as the journal and the drive's page show it.
    const auto totalSeconds = std::llround(dayCount * 86'400'000.0) / 1000;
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
