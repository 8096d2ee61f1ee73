#include <string>
#include <vector>

#include "common/Attribution.h"
#include "tools/report/DriveChart.h"
#include "tools/report/DriveGeometry.h"
#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"
#include "tools/report/ReportStyle.h"
#include "tools/report/ReportTexts.h"
#include "tools/report/SectionChart.h"
#include "tools/report/SvgParts.h"
#include "tools/report/TrackSketch.h"

namespace sectavel {
namespace {

using namespace report;

// The footer that gantry rows from OpenStreetMap call for; nothing without them.
std::string gantryDataCredit(const DriveData& drive) {
    if (!drive.openStreetMapGantries) return {};
    return "<footer style=\"max-width:1000px;margin:0 auto;padding:0 12px 16px\"><p class=\"note\"><a "
           "href=\"https://www.openstreetmap.org/copyright\">" +
           markupText(kGantryDataCredit) + "</a></p></footer>\n";
}

// The summary's card: the drive's date, times, distance and usable fixes, and a row per section.
std::string summary(const DriveData& drive, const std::vector<SectionView>& views, const std::vector<double>& km,
                    const Texts& tx) {
    const auto& samples = drive.samples;
    std::string out = "<section class=\"card\" id=\"summary\"><h2>" + markupText(tx.summary) + "</h2><dl class=\"facts\">";
    const auto fact = [&out](std::string_view name, const std::string& value, std::string_view id) {
        out += "<div><dt>" + markupText(name) + "</dt><dd id=\"" + std::string(id) + "\">" + markupText(value) +
               "</dd></div>";
    };
    const std::size_t usable = trackFixes(samples).size();
    if (!samples.empty()) {
        const double a = samples.front().time, b = samples.back().time;
        fact(tx.date, driveDateText(drive), "drive-date");
        fact(tx.timeSpan, clockText(a) + " – " + clockText(b), "drive-time");
        fact(tx.distanceDriven, shown(km.back(), 1, tx) + " km", "drive-distance");
    }
    fact(tx.sectionsMonitored, std::to_string(views.size()), "drive-sections");
    fact(tx.usableFixes, std::to_string(usable), "drive-fixes");
    out += "</dl>";
    if (views.empty()) return out + "<p>" + markupText(tx.noSections) + "</p></section>";

    const std::string unit = speedUnit(drive.mph);
    out += "<div class=\"table-wrap\"><table class=\"sections\"><thead><tr><th>" + markupText(tx.section) + "</th><th>" +
           markupText(tx.start) + "</th><th>" + markupText(tx.end) + "</th><th>" + markupText(tx.distance) +
           "</th><th>" + markupText(tx.average) + "</th><th>" + markupText(tx.limit) + "</th><th>" +
           markupText(tx.verdict) + "</th></tr></thead><tbody>";
    for (std::size_t n = 0; n < views.size(); ++n) {
        const DriveSection& s = *views[n].section;
        const bool fined = sectionFined(s);
        // Average and limit as the program showed them, in the unit of the section's end.
        const std::string sectionUnit = speedUnit(s.mph);
        const std::string k = std::to_string(n + 1);
        out += "<tr id=\"summary-section-" + k + "\" class=\"" + (fined ? "fined" : "ok") + "\"><td data-label=\"" +
               markupText(tx.section) + "\"><a href=\"#section-" + k + "\">" + k + "</a></td>";
        out += "<td data-label=\"" + markupText(tx.start) + "\">" + markupText(clockText(s.startTime)) + "</td>";
        out += "<td data-label=\"" + markupText(tx.end) + "\">" + markupText(clockText(s.endTime)) + " <small>(" +
               markupText(s.leftBeforeEnd ? tx.endedLeaving : s.endedAtGantry ? tx.endedAtGantry : tx.endedOtherwise) + ")</small></td>";
        out += "<td data-label=\"" + markupText(tx.distance) + "\" class=\"num\"><span class=\"distance\">" +
               shown(s.distanceKm, 3, tx) + "</span> km</td>";
        out += "<td data-label=\"" + markupText(tx.average) + "\" class=\"num\"><span class=\"average\">" +
               markupText(s.finalAverage.empty() ? "-" : s.finalAverage) + "</span> " + markupText(sectionUnit) + "</td>";
        out += "<td data-label=\"" + markupText(tx.limit) + "\" class=\"num\"><span class=\"limit\">" +
               markupText(s.limit) + "</span> " + markupText(sectionUnit) + "</td>";
        out += "<td data-label=\"" + markupText(tx.verdict) + "\" class=\"verdict\">" +
               markupText(verdictText(tx, s)) + "</td></tr>";
    }
    return out + "</tbody></table></div></section>";
}

}  // namespace

std::string driveReportHtml(const DriveData& drive) {
    const Texts& tx = reportTexts(drive.english);
    const std::vector<double> km = odometer(drive.samples);
    const std::vector<SectionView> views = sectionViews(drive);

    std::string page = "<!DOCTYPE html>\n<html lang=\"" + std::string(tx.lang) +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Sectavel – " +
                       markupText(tx.title) + "</title>\n<style>" + std::string(reportStyle()) + "</style>\n</head>\n<body>\n";
    page += "<header><h1>Sectavel – " + markupText(tx.title) + "</h1>";
    if (!drive.samples.empty())
        page += "<p>" + markupText(driveDateText(drive)) + " · " +
                markupText(clockText(drive.samples.front().time)) + " – " +
                markupText(clockText(drive.samples.back().time)) + "</p>";
    page += "</header>\n<main>\n" + summary(drive, views, km, tx) + "\n";
    for (std::size_t n = 0; n < views.size(); ++n)
        page += bothLayouts(sectionChart(kWide, drive, views[n], n + 1, km, tx),
                            sectionChart(kNarrow, drive, views[n], n + 1, km, tx)) + "\n";
    if (!drive.samples.empty())
        page += bothLayouts(driveChart(kWide, drive, views, tx), driveChart(kNarrow, drive, views, tx)) + "\n" +
                bothLayouts(trackSketch(kWide, drive, views, tx), trackSketch(kNarrow, drive, views, tx)) + "\n";
    page += "</main>\n" + gantryDataCredit(drive) + "</body>\n</html>\n";
    return page;
}

}  // namespace sectavel
