/*
 * Converts between day counts, calendar fields and locale text. civilDateTime first turns a day
 * count into whole milliseconds, then splits those into date and time of day with integer
 * arithmetic; dayCount goes back through the same day numbers. dateTimeText passes the calendar
 * fields through a std::tm to strftime, and yearOfDateTimeText reads the year back with strptime,
 * so both depend on the LC_TIME locale in force at the call.
 */
#include "journal/DateTimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/Rounding.h"

namespace sectavel {
namespace {

constexpr std::int64_t kMsPerDayWhole = 86'400'000;
constexpr std::int64_t kDaysTo1970 = 25569;  // 1899-12-30 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from 1 March, which puts the leap day at the end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct YearMonthDay {
    std::int64_t year;
    int month;
    int day;
};

// The inverse: the date of a day number since 1970-01-01.
YearMonthDay civilFromDays(std::int64_t z) {
    z += 719468;
    // Division truncates toward zero, so a negative z is shifted first to land in the era below:
    // -1 gives era -1 and doe 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Quotient rounded down for negative counts too, so the rest left for the time of day is not
// negative: -21600000 ms (-0.25 days) gives day -1 and 64800000 ms, which is 18:00.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// strftime of one conversion; a locale's text that fills the buffer is retried larger.
std::string formatTm(const char* format, const std::tm& t) {
    std::vector<char> buffer(128);
    // strftime returns 0 both for a buffer too small and for an empty result, so the doubling has
    // to end somewhere: the last try has 4096 bytes.
    while (buffer.size() <= 4096) {
        const std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &t);
        if (n > 0) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
    return {};  // the locale writes nothing for it
}

std::string twoDigits(int v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

}  // namespace

std::tm toTm(const CivilDateTime& c) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    // strftime prints these two as they stand and does not derive them from the date, so they must
    // already match it.
    t.tm_wday = c.weekday;
    t.tm_yday = c.dayOfYear;
    t.tm_isdst = -1;
    return t;
}

CivilDateTime civilDateTime(double days) {
    // NaN compares false with both bounds and would pass the clamps below into the integer
    // conversion.
    if (std::isnan(days)) days = 0.0;
    if (days < kFirstDateTime) days = kFirstDateTime;
    if (days > kEndDateTime) days = kEndDateTime;
    // The range keeps the millisecond count below 2^48: exact in a double and in 64 bits.
    std::int64_t ms = roundHalfUp(days * static_cast<double>(kMsPerDayWhole));
    // The upper clamp lets kEndDateTime itself through, and a count just below it can round up to
    // it; both are held at 23:59:59.999 of the last day, so year 10000 does not appear.
    const auto lastMs = static_cast<std::int64_t>(kEndDateTime) * kMsPerDayWhole - 1;
    if (ms > lastMs) ms = lastMs;

    const std::int64_t dayNumber = floorDiv(ms, kMsPerDayWhole);
    auto msOfDay = static_cast<int>(ms - dayNumber * kMsPerDayWhole);
    const std::int64_t unixDay = dayNumber - kDaysTo1970;
    const YearMonthDay ymd = civilFromDays(unixDay);

    CivilDateTime c;
    c.year = static_cast<int>(ymd.year);
    c.month = ymd.month;
    c.day = ymd.day;
    c.millisecond = msOfDay % 1000;
    msOfDay /= 1000;
    c.second = msOfDay % 60;
    msOfDay /= 60;
    c.minute = msOfDay % 60;
    c.hour = msOfDay / 60;
    // The remainder is -6..6 for days on either side of 1970; adding 11 makes it positive and sets
    // day 0 to 4: (0 + 11) % 7.
    c.weekday = static_cast<int>(((unixDay % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    c.dayOfYear = static_cast<int>(unixDay - daysFromCivil(ymd.year, 1, 1));
    return c;
}

double dayCount(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const std::int64_t whole = daysFromCivil(year, month, day) + kDaysTo1970;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(whole) + static_cast<double>(ms) / static_cast<double>(kMsPerDayWhole);
}

std::string dateTimeText(double days) {
    const CivilDateTime c = civilDateTime(days);
    const std::tm t = toTm(c);
    std::string text = formatTm("%x", t);
    // Milliseconds don't count here: 00:00:00.700 gives the date alone.
    if (c.hour != 0 || c.minute != 0 || c.second != 0) {
        text += ' ';
        text += formatTm("%X", t);
    }
    return text;
}

std::optional<int> yearOfDateTimeText(std::string_view text) {
    const std::string copy(text);  // strptime reads a NUL-terminated text
    std::tm t{};
    t.tm_year = -1900 - 1;         // a year no date gives: set only when %x has a year
    // strptime stops after the date, so a time that follows it does no harm. A %x without a year
    // leaves the marker in place and gives nothing.
    if (::strptime(copy.c_str(), "%x", &t) == nullptr || t.tm_year == -1900 - 1) return std::nullopt;
    return t.tm_year + 1900;
}

std::string elapsedText(double spanDays) {
    if (!std::isfinite(spanDays)) return "00:00:00";
    const double size = std::fabs(spanDays);
    const double fraction = size - std::floor(size);  // exact; 0 where the double has no fraction
    std::int64_t ms = roundHalfUp(fraction * static_cast<double>(kMsPerDayWhole));
    if (ms >= kMsPerDayWhole) ms = 0;  // 23:59:59.9996 rounds to the next midnight
    const auto seconds = static_cast<int>(ms / 1000);
    return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

}  // namespace sectavel
