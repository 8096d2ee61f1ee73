#include "tools/cli/EventWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "common/AboveLimit.h"
#include "common/ControlText.h"
#include "journal/JourneyRecord.h"
#include "tools/cli/ReplayScript.h"

namespace sectavel {
namespace {

using Json = nlohmann::ordered_json;

std::string_view colorName(LabelColor color) {
    return color == LabelColor::Grey ? "grey" : "white";
}

std::string_view buttonsName(Buttons buttons) {
    return buttons == Buttons::YesNo ? "YesNo" : "OK";
}

// Line breaks inside a text (CR LF, LF or CR) as " / ", so that each event stays on one line,
// and the other control characters shown escaped, so that none acts on the reader's terminal.
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += " / ";
        } else {
            line += text[i];
        }
    }
    return escapeControlCharacters(line);
}

std::string orDash(std::string_view text) {
    return text.empty() ? std::string("-") : oneLine(text);
}

// Fixed-point without the locale's help: 3.214 is "3.214" wherever the program runs.
std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "?";
    return std::string(buffer.data(), end);
}

// Milliseconds as seconds with three decimals, right-aligned: "   12.000".
std::string seconds(std::int64_t t) {
    const bool negative = t < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(t) : static_cast<std::uint64_t>(t);
    std::string ms = std::to_string(magnitude % 1000);
    std::string text =
        (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + std::string(3 - ms.size(), '0') + ms;
    if (text.size() < 9) text.insert(0, 9 - text.size(), ' ');
    return text;
}

// Characters shown, for lining up columns of UTF-8 text.
std::size_t shownWidth(std::string_view text) {
    std::size_t width = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

std::string padded(std::string_view text, std::size_t width, bool right) {
    const std::size_t shown = shownWidth(text);
    const std::string fill(width > shown ? width - shown : 0, ' ');
    return right ? fill + std::string(text) : std::string(text) + fill;
}

// Whole seconds as "m:ss": 161.2 is "2:41".
std::string minutesAndSeconds(double secondsCount) {
    const auto whole = std::isfinite(secondsCount) && secondsCount > 0 ? std::llround(secondsCount) : 0LL;
    const std::string ss = std::to_string(whole % 60);
    return std::to_string(whole / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

void writeJson(std::ostream& out, const Json& event) {
    out << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

Json jsonEvent(std::int64_t t, std::string_view name) {
    Json event;
    event["t"] = t;
    event["event"] = name;
    return event;
}

template <typename Integer>
void appendInteger(std::string& line, Integer value) {
    std::array<char, 24> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    line.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// A text as a JSON string. Printable ASCII without quotes or backslashes, which is what the
// window's fields hold, is written as it stands; anything else goes through the JSON library, so
// escapes and the replacement of bytes that are not UTF-8 are the library's own.
void appendJsonString(std::string& line, std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (!plain) {
        line.append(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    line.push_back('"');
    line.append(text);
    line.push_back('"');
}

// A number as the JSON library writes it: the shortest digits that read back as the same double,
// by the library's own routine (its choice of digits differs from std::to_chars in a few cases
// out of a thousand); null when not finite.
void appendJsonNumber(std::string& line, double value) {
    if (!std::isfinite(value)) {
        line.append("null");
        return;
    }
    std::array<char, 64> buffer{};
    char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    line.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

}  // namespace

std::string slashPath(std::string_view path) {
    std::string slashed(path);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return slashed;
}

EventWriter::EventWriter(std::ostream& out, EventFormat format) : out_(out), format_(format) {}

void EventWriter::textLine(std::int64_t t, std::string_view event, std::string_view details) {
    out_ << seconds(t) << " s  " << padded(event, 8, false) << ' ' << details << '\n';
}

void EventWriter::tick(std::int64_t t, const TickEvent& tick) {
    if (format_ == EventFormat::Json) {
        // One a second for the whole drive: written field by field, in the fixed order of the
        // other events' writer and byte for byte as it would write them.
        std::string& line = line_;
        line.assign(R"({"t":)");
        appendInteger(line, t);
        line.append(R"(,"event":"tick","Label1":)");
        appendJsonString(line, tick.Label1);
        line.append(R"(,"Label1Color":)");
        appendJsonString(line, colorName(tick.Label1Color));
        line.append(R"(,"attvel":)");
        appendJsonString(line, tick.attvel);
        line.append(R"(,"sugg2min":)");
        appendJsonString(line, tick.sugg2min);
        line.append(R"(,"sugg2km":)");
        appendJsonString(line, tick.sugg2km);
        line.append(R"(,"maxspeed":)");
        appendJsonString(line, tick.maxspeed);
        line.append(R"(,"Image1":)");
        appendJsonString(line, tick.Image1);
        line.append(R"(,"signal":)");
        appendInteger(line, tick.signal);
        line.append(tick.Tracking ? R"(,"Tracking":true)" : R"(,"Tracking":false)");
        line.append(tick.MonitoringActive ? R"(,"MonitoringActive":true)" : R"(,"MonitoringActive":false)");
        line.append(R"(,"TotalDistance":)");
        appendJsonNumber(line, tick.TotalDistance);
        line.append("}\n");
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        return;
    }
    std::string details = "avg " + orDash(tick.Label1) + " " + std::string(colorName(tick.Label1Color)) +
                          " | speed " + orDash(tick.attvel) + " | next " + orDash(tick.sugg2min) +
                          " | advice " + orDash(tick.sugg2km) + " | limit " + orDash(tick.maxspeed) +
                          " | signal " + std::to_string(tick.signal) +
                          " | tracking " + (tick.Tracking ? "on" : "off") + " | monitoring " +
                          (tick.MonitoringActive ? "on" : "off") + " | " + fixed(tick.TotalDistance, 3) +
                          " km | picture " + orDash(tick.Image1);
    textLine(t, "tick", details);
}

void EventWriter::banner(std::int64_t t, std::string_view text, bool dropped) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "banner");
        event["text"] = text;
        if (dropped) event["dropped"] = true;
        return writeJson(out_, event);
    }
    textLine(t, "banner", (dropped ? "(dropped) " : "") + oneLine(text));
}

void EventWriter::heldBanner(std::int64_t t, std::string_view text) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "banner");
        event["text"] = text;
        event["held"] = true;
        return writeJson(out_, event);
    }
    textLine(t, "banner", text.empty() ? std::string("(held: gone)") : "(held) " + oneLine(text));
}

void EventWriter::sound(std::int64_t t, std::string_view file) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "sound");
        event["file"] = slashPath(file);
        return writeJson(out_, event);
    }
    textLine(t, "sound", oneLine(slashPath(file)));
}

void EventWriter::message(std::int64_t t, std::string_view caption, std::string_view text, Buttons buttons) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "message");
        event["caption"] = caption;
        event["text"] = text;
        event["buttons"] = buttonsName(buttons);
        return writeJson(out_, event);
    }
    textLine(
        t, "message",
        "[" + oneLine(caption) + "] " + oneLine(text) + (buttons == Buttons::YesNo ? " (Yes/No)" : " (OK)"));
}

void EventWriter::record(std::int64_t t, std::string_view key, std::string_view value) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "record");
        event["key"] = key;
        event["value"] = value;
        return writeJson(out_, event);
    }
    textLine(t, "record", oneLine(key) + " = " + oneLine(value));
}

void EventWriter::open(std::int64_t t, std::string_view path) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "open");
        event["path"] = slashPath(path);
        return writeJson(out_, event);
    }
    textLine(t, "open", oneLine(slashPath(path)));
}

void EventWriter::error(std::int64_t t, std::string_view text) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "error");
        event["text"] = text;
        return writeJson(out_, event);
    }
    textLine(t, "error", oneLine(text));
}

void EventWriter::command(std::int64_t t, std::string_view name, std::string_view argument, bool ignored) {
    if (format_ == EventFormat::Json) {
        Json event = jsonEvent(t, "command");
        event["name"] = name;
        event["argument"] = argument;
        if (ignored) event["ignored"] = true;
        return writeJson(out_, event);
    }
    // The box commands show their text quoted, so that an emptied box can be seen.
    const auto known = replayCommandFromName(name);
    const bool takesText = known && replayCommandTakesText(*known);
    std::string details = oneLine(name);
    if (takesText || !argument.empty()) details += " \"" + oneLine(argument) + "\"";
    if (ignored) details += " (ignored: not available now)";
    textLine(t, "command", details);
}

void EventWriter::sectionTable(const std::vector<SectionRow>& rows, std::string_view speedUnit) {
    if (format_ == EventFormat::Json) return;
    out_ << '\n';
    if (rows.empty()) {
        out_ << "Monitored sections: none\n";
        return;
    }
    const std::string unit = oneLine(speedUnit);
    std::vector<std::vector<std::string>> table;
    table.push_back({"#", "start", "end", "distance km", "average " + unit, "limit " + unit, "exceeded",
                     "time above limit"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SectionRow& row = rows[i];
        table.push_back({std::to_string(i + 1), formatDayCount(row.startTime),
                         row.endTime ? formatDayCount(*row.endTime) : "-", fixed(row.distanceKm, 3),
                         orDash(row.lastAverage), orDash(row.limit),
                         row.leftBeforeEnd ? std::string(leftBeforeEndText(true))
                         : row.exceeded   ? "yes"
                         : speedLimitValue(row.limit) ? "no"
                                                      : "-",  // "-": no limit to exceed
                         minutesAndSeconds(row.secondsAbove)});
    }
    constexpr std::array<bool, 8> rightAligned{true, false, false, true, true, true, false, true};
    std::array<std::size_t, 8> widths{};
    for (const auto& cells : table)
        for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], shownWidth(cells[c]));

    out_ << "Monitored sections\n";
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (c > 0) line += "  ";
            line += padded(cells[c], widths[c], rightAligned[c]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out_ << "  " << line << '\n';
    }
}

}  // namespace sectavel
