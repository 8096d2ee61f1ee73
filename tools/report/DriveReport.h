#pragma once

#include <string>

#include "tools/report/DriveData.h"

namespace sectavel {

// The drive as one self-contained HTML page (UTF-8, inline SVG and CSS, no script, nothing
// fetched): a summary with each section's verdict, a chart per section against the distance
// from its start, a chart of the whole drive against time and a sketch of the track whose
// section ends link to OpenStreetMap. In the language and unit the drive ended with.
std::string driveReportHtml(const DriveData& drive);

// The drive as GPX 1.1: one track with one segment of the usable fixes (a fix the receiver did
// not renew is not repeated), each with its UTC time, its speed in m/s and course in Garmin's
// TrackPointExtension and the speed as shown in <desc> (which gpsbabel reads as the point's
// notes); a waypoint for each gantry passed and for each section's start and end, the end
// carrying the section's average.
std::string driveGpx(const DriveData& drive);

// Text as it may stand in HTML, SVG or XML 1.0 content and attribute values: & < > " ' as
// character references; control characters other than tab and line breaks, the bidirectional
// controls and bytes that are not UTF-8 shown escaped ("\x1b", "\u202e": escapeControlCharacters).
std::string markupText(std::string_view text);

}  // namespace sectavel
