#pragma once

#include <string>
#include <string_view>

#include "common/SplitString.h"

namespace sectavel {

// The report files, in the "logs" folder next to the program.
inline constexpr char kReportFolder[] = "logs";
inline constexpr char kReportPageFile[] = "SectavelLog.htm";
inline constexpr char kTitlePictureFile[] = "titoloLog.bmp";

// Of each record value the report reads at most this many characters.
inline constexpr std::size_t kReportValueChars = 200;

// The static-map service the position links point to (settings.ini, section "map", keys
// "host" and "key"). With no host the links open OpenStreetMap instead.
struct MapService {
    std::string host;
    std::string key;
};

// A link that opens OpenStreetMap with a marker at the position, each coordinate text
// percent-encoded (everything but letters, digits and - . _ ~), so that no text can add
// parameters or leave an attribute. Put it into a page through htmlEscape.
std::string openStreetMapLink(std::string_view latitude, std::string_view longitude);

// The first kReportValueChars characters of a record value, never cutting a UTF-8 character.
std::string cutRecordValue(std::string_view value);

// Text as it may stand in the page: control characters (C0, C1, bidirectional controls) and bytes
// that are not UTF-8 written visibly as escapeControlCharacters does, & < > and " as character
// references.
std::string htmlEscape(std::string_view text);

// The body of the report: a table with one row per record value, in the given order (the
// order of the entries in the file), or the not-found text when there are none. Field texts
// are escaped; a value with fewer than eight fields gives a row whose missing cells are empty
// (with no end position at all, the stop cell shows N/A as for an end at "0","0").
std::string buildLogTable(const StringArray& values, bool english, bool mph, const MapService& mapService);

// The whole page around a body built by buildLogTable; caption is the main window's caption.
std::string buildReportPage(std::string_view body, bool english, std::string_view caption);

// The bytes of "logs\SectavelLog.htm": the page in Windows-1252 (which it declares), characters
// that Windows-1252 cannot hold as numeric character references, then CR LF.
std::string reportFileBytes(std::string_view page);

}  // namespace sectavel
