#include <algorithm>
#include <string>

#include "tools/report/DriveGeometry.h"
#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"
#include "tools/report/ReportTexts.h"

namespace sectavel {

using namespace report;

std::string driveGpx(const DriveData& drive) {
    const Texts& tx = reportTexts(drive.english);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Sectavel\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
        "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
        "http://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\n";
    std::string name = "Sectavel";
    if (!drive.samples.empty())
        name += " " + dateText(drive.samples.front().time) + " " + clockTextShort(drive.samples.front().time);
    out += "<metadata><name>" + markupText(name) + "</name>";
    if (!drive.samples.empty()) out += "<time>" + isoUtc(drive.samples.front().utcSeconds) + "</time>";
    out += "</metadata>\n";

    const auto waypoint = [&out](double lat, double lon, double utc, const std::string& wptName,
                                 const std::string& desc, std::string_view type) {
        out += "<wpt lat=\"" + coordinate(lat) + "\" lon=\"" + coordinate(lon) + "\"><time>" + isoUtc(utc) +
               "</time><name>" + markupText(wptName) + "</name><desc>" + markupText(desc) + "</desc><type>" +
               markupText(type) + "</type></wpt>\n";
    };
    for (const GantryPassage& g : drive.gantries)
        waypoint(g.latitude, g.longitude, g.utcSeconds, std::string(g.start ? tx.startGantry : tx.endGantry),
                 clockText(g.time), "gantry");
    for (std::size_t n = 0; n < drive.sections.size(); ++n) {
        const DriveSection& s = drive.sections[n];
        const std::string k = std::to_string(n + 1);
        const std::string unit = speedUnit(s.mph);
        const std::string average = s.finalAverage.empty() ? "-" : s.finalAverage;
        waypoint(s.startLatitude, s.startLongitude, s.startUtcSeconds, std::string(tx.startOf) + " " + k,
                 clockText(s.startTime), "section");
        waypoint(s.endLatitude, s.endLongitude, s.endUtcSeconds,
                 std::string(tx.endOf) + " " + k + ": " + average + " " + unit,
                 std::string(tx.average) + " " + average + " " + unit + ", " + std::string(tx.limit) + " " + s.limit +
                     " " + unit + ", " + fixed(s.distanceKm, 3) + " km, " +
                     std::string(verdictText(tx, s)),
                 "section");
    }

    out += "<trk><name>" + markupText(name) + "</name><trkseg>\n";
    for (const DriveSample* fix : trackFixes(drive.samples)) {
        const DriveSample& s = *fix;
        const double metresPerSecond = speedIn(s.speed, s.mph, false) / 3.6;
        out += "<trkpt lat=\"" + coordinate(s.latitude) + "\" lon=\"" + coordinate(s.longitude) + "\"><time>" +
               isoUtc(s.utcSeconds) + "</time><desc>" + fixed(s.speed, 0) + " " + speedUnit(s.mph) +
               "</desc><extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>" + fixed(metresPerSecond, 2) +
               "</gpxtpx:speed><gpxtpx:course>" + fixed(std::clamp(s.course, 0.0, 359.9), 1) +
               "</gpxtpx:course></gpxtpx:TrackPointExtension></extensions></trkpt>\n";
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

}  // namespace sectavel
