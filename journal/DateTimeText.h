#pragma once

#include <ctime>

#include <optional>
#include <string>
#include <string_view>

namespace sectavel {

// Date-times are day counts with a fraction since 1899-12-30 00:00, local time: 1.0 is one day,
// 0.5 is noon, 36526.0 is 2000-01-01 00:00. The conversions below are pure calendar arithmetic
// (the count already is local time) and are linear also before 1899-12-30: -0.25 is
// 1899-12-29 18:00.

// First and last instants a date-time text can show: 0001-01-01 00:00:00.000 and
// 9999-12-31 23:59:59.999. Day counts outside are clamped to them.
inline constexpr double kFirstDateTime = -693593.0;
inline constexpr double kEndDateTime = 2958466.0;  // 10000-01-01 00:00, never reached

struct CivilDateTime {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 6;      // 0 = Sunday
    int dayOfYear = 363;  // 0 = 1 January
    bool operator==(const CivilDateTime&) const = default;
};

// The calendar date and time of a day count, rounded to the millisecond. Any input is
// accepted: NaN reads as 0, values outside the range above are clamped.
CivilDateTime civilDateTime(double days);

// The broken-down time of the C library for a calendar date and time; tm_isdst is -1 (as the
// time zone's rules say for that day).
std::tm toTm(const CivilDateTime& c);

// The day count of a calendar date and time (month 1..12, day 1..31, no range checks beyond
// what the arithmetic needs). Inverse of civilDateTime within the range.
double dayCount(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int millisecond = 0);

// The default date-time text of the process locale (LC_TIME): the short date (%x), a blank
// and the long time (%X); at exactly 00:00:00 the blank and the time are left out. Seconds are
// cut, not rounded: 12:00:00.7 shows 12:00:00.
std::string dateTimeText(double days);

// The year of a text that begins with the short date of the process locale (as dateTimeText
// writes it); nothing when the text does not begin with such a date.
std::optional<int> yearOfDateTimeText(std::string_view text);

// A time span given in days as "hh:nn:ss": hours of the day, so 25 hours show "01". A negative
// span (the clock was set back) shows its size; NaN and infinities show "00:00:00".
std::string elapsedText(double spanDays);

}  // namespace sectavel
