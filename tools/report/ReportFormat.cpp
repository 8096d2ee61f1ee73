#include "tools/report/ReportFormat.h"

#include <array>
#include <charconv>
#include <cmath>

#include "journal/DateTimeText.h"

namespace sectavel::report {

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string text(buffer.data(), end);
    // No "-0.0" for a value that rounds to zero.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// A number as the reader's language writes it: "7.4" in English, "7,4" in Italian.
std::string shown(double value, int decimals, const Texts& tx) {
    std::string text = fixed(value, decimals);
    if (tx.lang == "it")
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string dateText(double days) {
    const CivilDateTime c = civilDateTime(days);
    return std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day);
}

// The drive's date: the log's own where its RMC sentences give one, else the run's (--start);
// "first – last" across midnight.
std::string driveDateText(const DriveData& drive) {
    constexpr double kUnixEpochDayCount = 25569.0;
    const double a = drive.firstLogDay ? static_cast<double>(*drive.firstLogDay) + kUnixEpochDayCount
                                       : drive.samples.front().time;
    const double b = drive.lastLogDay ? static_cast<double>(*drive.lastLogDay) + kUnixEpochDayCount
                                      : drive.samples.back().time;
    return dateText(a) + (dateText(b) != dateText(a) ? " – " + dateText(b) : "");
}

std::string clockText(double days) {
    const CivilDateTime c = civilDateTime(days);
    return twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
}

std::string clockTextShort(double days) {
    const CivilDateTime c = civilDateTime(days);
    return twoDigits(c.hour) + ":" + twoDigits(c.minute);
}

// Seconds since 1970 UTC as ISO 8601 with a Z: "2026-01-05T07:00:01Z" (".250" when not whole).
std::string isoUtc(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    const CivilDateTime c = civilDateTime(ms / 86'400'000.0 + 25569.0);
    std::string text = std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day) + "T" +
                       twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
    if (c.millisecond != 0) {
        const std::string m = std::to_string(c.millisecond);
        text += "." + std::string(3 - m.size(), '0') + m;
    }
    return text + "Z";
}

std::string coordinate(double degrees) { return fixed(degrees, 6); }

std::string speedUnit(bool mph) { return mph ? "mph" : "km/h"; }

}  // namespace sectavel::report
