#include "tools/report/SectionChart.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/NumberText.h"
#include "journal/JourneyRecord.h"

#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"
#include "tools/report/SectionChartData.h"

namespace sectavel::report {

std::string sectionChart(const Layout& L, const DriveData& drive, const SectionView& view, std::size_t number,
                         const std::vector<double>& km, const Texts& tx) {
    const DriveSection& section = *view.section;
    const bool mph = drive.mph;
    const std::string unit = speedUnit(mph);
    const std::string id = "section-" + std::to_string(number);
    std::string out = "<section class=\"card\" id=\"" + id + "\"><h2>" + markupText(tx.section) + " " +
                      std::to_string(number) + "</h2>";
    if (!view.hasSamples) return out + "</section>";

    const SectionSeries series = sectionSeries(drive, view, km);
    const double length = series.length;
    const auto& limit = series.limit;
    const auto& aboveSpans = series.aboveSpans;
    const Frame f{L, 0.0, length, 0.0, speedCeiling(series.highest)};
    std::vector<std::pair<double, std::string>> xTicks;
    const double xStep = niceStep(length, L.xTicks);
    for (double x = 0; x <= length + 1e-9; x += xStep) xTicks.emplace_back(x, shown(x, xStep < 1 ? 1 : 0, tx));

    const std::string label = std::string(tx.section) + " " + std::to_string(number) + ": " +
                              std::string(tx.speedDriven) + ", " + std::string(tx.averageShown) + ", " +
                              std::string(tx.limit);
    out += "<div class=\"chart-wrap\">" + svgOpen(L, id + "-chart", "chart section-chart", L.height, label);
    for (const auto& [a, b] : aboveSpans)
        out += "<rect class=\"above\" x=\"" + fixed(f.px(a), 1) + "\" y=\"" + fixed(L.top, 1) + "\" width=\"" +
               fixed(std::max(f.px(b) - f.px(a), 1.5), 1) + "\" height=\"" + fixed(L.height - L.top - L.bottom, 1) +
               "\"/>";
    out += axes(L, f, niceStep(f.y1, 5) < 20 ? 20 : niceStep(f.y1, 5), xTicks, unit, tx.fromStart);
    if (limit)
        out += "<line class=\"limit\" x1=\"" + fixed(L.left, 1) + "\" x2=\"" + fixed(L.width - L.right, 1) + "\" y1=\"" +
               fixed(f.py(*limit), 1) + "\" y2=\"" + fixed(f.py(*limit), 1) + "\"/>";
    const auto scaled = [&f](std::vector<std::optional<std::pair<double, double>>> pts) {
        for (auto& p : pts)
            if (p) *p = {f.px(p->first), f.py(p->second)};
        return pts;
    };
    out += polylines(scaled(series.speed), "speed");
    out += polylines(scaled(series.suggested), "suggested");
    out += polylines(scaled(series.average), "average");
    // The gantries: a post with its name at the top of the chart.
    const auto gantryMark = [&](double x, std::string_view name, std::string_view anchor) {
        return "<g class=\"gantry\"><line x1=\"" + fixed(f.px(x), 1) + "\" x2=\"" + fixed(f.px(x), 1) + "\" y1=\"" +
               fixed(L.top, 1) + "\" y2=\"" + fixed(L.height - L.bottom, 1) + "\"/><text x=\"" +
               fixed(f.px(x) + (anchor == "start" ? 4 : -4), 1) + "\" y=\"" + fixed(L.top + 16, 1) +
               "\" text-anchor=\"" + std::string(anchor) + "\">" + markupText(name) + "</text></g>";
    };
    if (section.startedAtGantry) out += gantryMark(0.0, tx.startGantry, "start");
    if (section.endedAtGantry) out += gantryMark(length, tx.endGantry, "end");
    out += "</svg></div>";

    out += "<ul class=\"legend\">" + legendItem("speed", tx.speedDriven) + legendItem("average", tx.averageShown) +
           legendItem("limit", tx.limit) + legendItem("above", tx.aboveLimit) + legendItem("suggested", tx.suggested) +
           legendItem("gantry", std::string(tx.startGantry) + " / " + std::string(tx.endGantry)) + "</ul>";
    if (!section.record.empty()) out += recordFigures(section, tx);
    return out + "</section>";
}

std::string recordFigures(const DriveSection& section, const Texts& tx) {
    // The record as the journal keeps it: its key, "=", then the fields of the value.
    const auto equals = section.record.find('=');
    const JourneyRecord record =
        parseJourneyRecord(equals == std::string::npos ? std::string_view(section.record)
                                                       : std::string_view(section.record).substr(equals + 1));
    const auto number = [&tx](const std::string& text, int decimals) {
        const std::optional<double> value = parseReal(text);
        return value && std::isfinite(*value) ? shown(*value, decimals, tx) : std::string("-");
    };
    const std::string average = record.leftBeforeEnd ? std::string("-") : number(record.average, 0);
    return "<p class=\"note record\">" + markupText(tx.journeyRecord) + ": " + markupText(tx.recordFrom) +
           "<time>" + markupText(clockText(section.startTime)) + "</time>" + markupText(tx.recordTo) + "<time>" +
           markupText(clockText(section.endTime)) + "</time>, <span class=\"distance\">" +
           number(record.distance, 0) + "</span> km, " + markupText(tx.recordAverage) +
           " <span class=\"average\">" + average + "</span> " + markupText(speedUnit(section.mph)) + "</p>";
}

}  // namespace sectavel::report
