#pragma once

#include <string>

#include "tools/report/DriveData.h"
#include "tools/report/ReportTexts.h"

// Numbers, dates and times as the drive report and the GPX track write them.

namespace sectavel::report {

// Fixed-point without the locale's help; SVG coordinates always use ".".
std::string fixed(double value, int decimals);
// A number as the reader's language writes it (a decimal comma in Italian).
std::string shown(double value, int decimals, const Texts& tx);
std::string twoDigits(int n);
// A day count's date, "2026-01-05".
std::string dateText(double days);
// The drive's date: the log's own where its RMC sentences give one, else the run's (--start);
// "first – last" across midnight.
std::string driveDateText(const DriveData& drive);
// A day count's time, "08:00:01", and without seconds, "08:00".
std::string clockText(double days);
std::string clockTextShort(double days);
// Seconds since 1970 UTC as ISO 8601 with a Z: "2026-01-05T07:00:01Z" (".250" when not whole).
std::string isoUtc(double seconds);
// Degrees with six decimals.
std::string coordinate(double degrees);
std::string speedUnit(bool mph);

}  // namespace sectavel::report
