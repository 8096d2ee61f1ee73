#include "journal/JournalReport.h"

#include "common/ControlText.h"
#include "common/PercentEncoding.h"
#include "common/TrimText.h"
#include "journal/JourneyRecord.h"
#include "journal/Windows1252.h"

namespace sectavel {
namespace {

constexpr std::string_view kGreen = "green";
constexpr std::string_view kRed = "red";


struct Position {
    std::string_view latitude;
    std::string_view longitude;
};

// The static-map service's marker: latitude,longitude,colour.
std::string marker(Position p, std::string_view colour) {
    return percentEncoded(p.latitude) + "," + percentEncoded(p.longitude) + "," + std::string(colour);
}

std::string staticMapLink(const MapService& map, std::string_view host, const std::string& markers) {
    return "http://" + htmlEscape(host) + "/staticmap?markers=" + markers +
           "&maptype=mobile&size=300x300&key=" + percentEncoded(map.key) + "&sensor=false";
}

// Link to a map with one marker at p (colour as the static-map service draws it).
std::string oneMarkerLink(const MapService& map, Position p, std::string_view colour) {
    const std::string_view host = trimBlanks(map.host);
    if (!host.empty()) return staticMapLink(map, host, marker(p, colour));
    return openStreetMapLink(p.latitude, p.longitude);
}

// Link to a map with the start marker (green) and the stop marker (red).
std::string twoMarkerLink(const MapService& map, Position start, Position stop) {
    const std::string_view host = trimBlanks(map.host);
    if (!host.empty()) return staticMapLink(map, host, marker(start, kGreen) + "|" + marker(stop, kRed));
    return "https://www.openstreetmap.org/directions?route=" + percentEncoded(start.latitude) + "%2C" +
           percentEncoded(start.longitude) + "%3B" + percentEncoded(stop.latitude) + "%2C" + percentEncoded(stop.longitude);
}

}  // namespace

std::string openStreetMapLink(std::string_view latitude, std::string_view longitude) {
    const std::string lat = percentEncoded(latitude), lon = percentEncoded(longitude);
    return "https://www.openstreetmap.org/?mlat=" + lat + "&mlon=" + lon + "#map=15/" + lat + "/" + lon;
}

namespace {

std::string tableHeader(bool english, bool mph) {
    if (!english)
        return "<table border=\"1\" width=\"100%\"><tr><td>periodo</td><td>posizione start</td>"
               "<td>posizione stop</td><td>velocità media</td> <td>km percorsi</td> </tr>";
    // Records hold kilometres also in mph mode, so the distance column says Km in both.
    return std::string(
               "<table border=\"1\" width=\"100%\"><tr><td>period</td><td>Start position</td>"
               "<td>Stop position</td><td>average speed ") +
           (mph ? "Mph" : "Kmh") + "</td> <td>Km traveled</td> </tr>";
}

// A stretch left before its end gantry was never timed by the gantries: said beside its average.
std::string leftNote(const JourneyRecord& r, bool english) {
    if (!r.leftBeforeEnd) return {};
    return " <i>" + std::string(leftBeforeEndText(english)) + "</i>";
}

void appendRow(std::string& rows, const JourneyRecord& r, const MapService& map, bool english) {
    const Position start{r.startLatitude, r.startLongitude};
    const Position stop{r.endLatitude, r.endLongitude};

    rows += "<tr><td>" + htmlEscape(r.startTime) + " - " + htmlEscape(r.endTime) + "</td>";
    rows += "<td><a title=\"" + htmlEscape(r.startLatitude) + "," + htmlEscape(r.startLongitude) +
            "\" href=\"" + oneMarkerLink(map, start, kGreen) + "\"> start </a></td>";
    // No end position ("0" and "0", or both missing in a hand-edited entry): struck-through
    // stop and a plain distance.
    const bool noEnd =
        (r.endLatitude == "0" && r.endLongitude == "0") || (r.endLatitude.empty() && r.endLongitude.empty());
    if (noEnd) {
        rows += "<td> <strike>stop</strike>  N/A</td><td><b> " + htmlEscape(r.average) + "</b>" + leftNote(r, english) + "</td>";
        rows += "<td>" + htmlEscape(r.distance) + "</td>";
    } else {
        rows += "<td><a title=\"" + htmlEscape(r.endLatitude) + "," + htmlEscape(r.endLongitude) +
                "\" href=\"" + oneMarkerLink(map, stop, kRed) + "\"> stop </a> </td>";
        rows += "<td><b> " + htmlEscape(r.average) + "</b>" + leftNote(r, english) + "</td>";
        rows +=
            "<td><a href=\"" + twoMarkerLink(map, start, stop) + "\">" + htmlEscape(r.distance) + "</a></td>";
    }
    rows += "</tr>";
}

}  // namespace

std::string cutRecordValue(std::string_view value) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(value[i]) & 0xC0u) != 0x80u && characters++ == kReportValueChars)
            return std::string(value.substr(0, i));
    }
    return std::string(value);
}

std::string htmlEscape(std::string_view outside) {
    // A hand-edited journal may hold controls that reorder or hide what follows (U+202E): they
    // are shown as \u202e.
    const std::string text = escapeControlCharacters(outside);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string buildLogTable(const StringArray& values, bool english, bool mph, const MapService& mapService) {
    if (values.empty()) return english ? "Logs not found" : "Logs non trovati";
    std::string rows;
    for (const std::string& value : values) appendRow(rows, parseJourneyRecord(value), mapService, english);
    return tableHeader(english, mph) + rows + "</table>";
}

std::string buildReportPage(std::string_view body, bool english, std::string_view caption) {
    // The page says its encoding, so every browser shows "velocità" whatever its default, and its
    // width, so that a phone lays it out at its own width rather than a desktop's.
    std::string page =
        "<html><head><meta charset=\"windows-1252\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Sectavel</title>\r\n</head><body>"
        "<img src=\"titoloLog.bmp\"><h3>";
    page += english ? "Log of observations of velocity:" : "Log delle rilevazioni di velocità:";
    page += "</h3>";
    page += body;
    page += "<h2>";
    page += htmlEscape(caption);
    page += "</h2>";
    page += english ? "Start, stop and distance link to maps of the positions."
                    : "Start, stop e distanza rimandano alle mappe delle posizioni.";
    page += "<br/><a href=\"https://www.openstreetmap.org/copyright\">© OpenStreetMap contributors</a>";
    page += "</body></html>";
    return page;
}

std::string reportFileBytes(std::string_view page) {
    return utf8ToWindows1252(page, Unmappable::CharacterReference) + "\r\n";
}

}  // namespace sectavel
