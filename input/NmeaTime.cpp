#include "input/NmeaTime.h"

#include <chrono>

#include "common/SplitString.h"
#include "input/NmeaSentence.h"

namespace sectavel {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int twoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

std::size_t utcTimeFieldOf(std::string_view type) {
    if (type == "GLL") return 5;
    for (std::string_view withTime : {"RMC", "GGA", "GNS", "GBS", "GST", "GRS"})
        if (type == withTime) return 1;
    return 0;
}

std::optional<std::int64_t> parseUtcTimeOfDay(std::string_view text) {
    if (text.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (!isDigit(text[i])) return std::nullopt;
    std::int64_t fractionMs = 0;
    if (text.size() > 6) {
        if (text[6] != '.') return std::nullopt;
        std::int64_t scale = 100;
        for (std::size_t i = 7; i < text.size(); ++i) {
            if (!isDigit(text[i])) return std::nullopt;
            fractionMs += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    const int hh = twoDigits(text, 0), mm = twoDigits(text, 2), ss = twoDigits(text, 4);
    if (hh > 23 || mm > 59 || ss > 60) return std::nullopt;
    return ((hh * 60 + mm) * 60 + ss) * std::int64_t{1000} + fractionMs;
}

std::optional<std::int64_t> parseNmeaDate(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    const int yy = twoDigits(text, 4);
    const std::chrono::year_month_day date{std::chrono::year{yy < 80 ? 2000 + yy : 1900 + yy},
                                           std::chrono::month{static_cast<unsigned>(twoDigits(text, 2))},
                                           std::chrono::day{static_cast<unsigned>(twoDigits(text, 0))}};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

std::optional<NmeaStamp> nmeaSentenceStamp(std::string_view sentence) {
    const std::string_view type = nmeaSentenceType(sentence);
    const std::size_t index = utcTimeFieldOf(type);
    if (index == 0 || !checksumAllowsInLog(sentence)) return std::nullopt;
    const StringArray fields = SplitString(sentence.substr(0, sentence.find('*')), ',');
    if (index >= fields.size()) return std::nullopt;
    const auto utc = parseUtcTimeOfDay(fields[index]);
    if (!utc) return std::nullopt;
    NmeaStamp stamp{*utc, std::nullopt};
    if (type == "RMC" && fields.size() > 9 && fields[2] == "A") stamp.day = parseNmeaDate(fields[9]);
    return stamp;
}

std::optional<NmeaStamp> nmeaLineStamp(std::string_view line) {
    std::optional<NmeaStamp> found;
    std::size_t pos = line.find('$');
    while (pos != std::string_view::npos && !(found && found->day)) {
        const std::size_t next = line.find('$', pos + 1);
        const std::string_view sentence =
            line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (const auto stamp = nmeaSentenceStamp(sentence)) {
            if (!found) found = stamp;
            else if (stamp->utcMs == found->utcMs) found->day = stamp->day;
        }
        pos = next;
    }
    return found;
}

}  // namespace sectavel
