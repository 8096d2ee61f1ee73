#include "tools/report/TrackSketch.h"

#include <algorithm>
#include <cmath>

#include "geo/LocalPlane.h"
#include "journal/JournalReport.h"
#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"
#include "tools/report/TrackSketchData.h"

namespace sectavel::report {
namespace {

// A link to OpenStreetMap at a position, ready for an attribute.
std::string mapHref(double latitude, double longitude) {
    return markupText(openStreetMapLink(coordinate(latitude), coordinate(longitude)));
}

}  // namespace

std::string trackSketch(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx) {
    const TrackPoints track = trackPoints(drive);
    const auto& fixes = track.fixes;
    std::string out = "<section class=\"card\" id=\"track\"><h2>" + markupText(tx.track) + "</h2>";
    if (fixes.empty()) return out + "</section>";

    const double latMin = track.latMin, latMax = track.latMax, lonMin = track.lonMin, lonMax = track.lonMax;
    // The flat map of the drive's surroundings around its centre: east and north in km.
    const LocalPlane plane((latMin + latMax) / 2, (lonMin + lonMax) / 2);
    const auto east = [&](double lon) { return plane.at(plane.origin().latitude, lon).east / 1000.0; };
    const auto north = [&](double lat) { return plane.at(lat, plane.origin().longitude).north / 1000.0; };
    const double spanX = std::max(east(lonMax) - east(lonMin), 0.05), spanY = std::max(north(latMax) - north(latMin), 0.05);
    constexpr double kMargin = 40;
    const double inner = L.width - 2 * kMargin;
    double scale = inner / spanX;
    double height = spanY * scale + 2 * kMargin;
    if (height > 560) {
        scale = (560 - 2 * kMargin) / spanY;
        height = 560;
    }
    height = std::max(height, 200.0);
    const auto px = [&](double lon) { return L.width / 2 + east(lon) * scale; };
    const auto py = [&](double lat) { return height / 2 - north(lat) * scale; };

    out += "<div class=\"chart-wrap\">" + svgOpen(L, "track-sketch", "chart track", height, tx.track);
    std::vector<std::optional<std::pair<double, double>>> all;
    for (const DriveSample* s : fixes) all.emplace_back(std::pair{px(s->longitude), py(s->latitude)});
    out += polylines(all, "route");
    for (std::size_t n = 0; n < views.size(); ++n) {
        const DriveSection& section = *views[n].section;
        std::vector<std::optional<std::pair<double, double>>> part;
        for (const DriveSample* s : fixes)
            if (within(section, *s)) part.emplace_back(std::pair{px(s->longitude), py(s->latitude)});
        out += polylines(part, sectionFined(section) ? "route-section fined" : "route-section");
    }
    // A scale bar.
    const double barKm = niceStep(spanX, 4);
    const double barEnd = L.width - kMargin / 2, barStart = barEnd - barKm * scale;
    out += "<g class=\"scale\"><line x1=\"" + fixed(barStart, 1) + "\" x2=\"" + fixed(barEnd, 1) + "\" y1=\"" +
           fixed(height - 12, 1) + "\" y2=\"" + fixed(height - 12, 1) + "\"/><text x=\"" + fixed(barEnd, 1) +
           "\" y=\"" + fixed(height - 20, 1) + "\">" + shown(barKm, barKm < 1 ? 1 : 0, tx) + " km</text></g>";
    const auto marker = [&](double lat, double lon, std::string_view cls, const std::string& label,
                            const std::string& title) {
        return "<a href=\"" + mapHref(lat, lon) + "\"><g class=\"marker " + std::string(cls) + "\"><title>" +
               markupText(title) + "</title><circle cx=\"" + fixed(px(lon), 1) + "\" cy=\"" + fixed(py(lat), 1) +
               "\" r=\"10\"/><text x=\"" + fixed(px(lon), 1) + "\" y=\"" + fixed(py(lat) - 16, 1) + "\">" +
               markupText(label) + "</text></g></a>";
    };
    std::string links = "<ul class=\"places\">";
    for (std::size_t n = 0; n < views.size(); ++n) {
        const DriveSection& s = *views[n].section;
        const std::string k = std::to_string(n + 1);
        const std::string startTitle = std::string(tx.startOf) + " " + k;
        const std::string endTitle = std::string(tx.endOf) + " " + k;
        out += marker(s.startLatitude, s.startLongitude, "start", k, startTitle);
        // The end in red only where the gantries would fine the section.
        out += marker(s.endLatitude, s.endLongitude, sectionFined(s) ? "end fined" : "end", k, endTitle);
        links += "<li>" + markupText(tx.section) + " " + k + ": <a href=\"" + mapHref(s.startLatitude, s.startLongitude) +
                 "\">" + markupText(tx.start) + " " + coordinate(s.startLatitude) + ", " + coordinate(s.startLongitude) +
                 "</a> · <a href=\"" + mapHref(s.endLatitude, s.endLongitude) + "\">" + markupText(tx.end) + " " +
                 coordinate(s.endLatitude) + ", " + coordinate(s.endLongitude) + "</a></li>";
    }
    links += "</ul>";
    out += "</svg></div><p class=\"note\">" + markupText(tx.trackNote) + "</p>";
    if (!views.empty()) out += links;
    out += "<p class=\"note\"><a href=\"https://www.openstreetmap.org/copyright\">© OpenStreetMap contributors</a></p>";
    return out + "</section>";
}

}  // namespace sectavel::report
