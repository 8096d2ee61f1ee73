#include "tools/report/DriveChart.h"

#include <algorithm>
#include <cmath>

#include "tools/report/DriveChartData.h"
#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"

namespace sectavel::report {

std::string driveChart(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx) {
    const DriveSeries series = driveSeries(drive);
    const double t0 = series.t0, t1 = series.t1;
    const Frame f{L, t0, t1, 0.0, speedCeiling(series.highest)};
    const Frame signalFrame{L, t0, t1, 0.0, 60.0};  // 50 a little below the top

    std::vector<std::pair<double, std::string>> xTicks;
    const double minutes = (t1 - t0) * 1440.0;
    const double stepMinutes = std::max(1.0, niceStep(minutes, L.xTicks));
    const double firstTick = std::ceil(t0 * 1440.0 / stepMinutes - 1e-9) * stepMinutes / 1440.0;
    for (double t = firstTick; t <= t1 + 1e-9; t += stepMinutes / 1440.0) xTicks.emplace_back(t, clockTextShort(t));

    std::string out = "<section class=\"card\" id=\"drive\"><h2>" + markupText(tx.wholeDrive) + "</h2>";
    out += "<div class=\"chart-wrap\">" +
           svgOpen(L, "drive-chart", "chart drive-chart", L.height,
                   std::string(tx.wholeDrive) + ": " + std::string(tx.speedDriven) + ", " + std::string(tx.signal));
    for (std::size_t n = 0; n < views.size(); ++n) {
        const DriveSection& section = *views[n].section;
        const double a = f.px(std::clamp(section.startTime, t0, t1)), b = f.px(std::clamp(section.endTime, t0, t1));
        out += "<g class=\"band" + std::string(sectionFined(section) ? " fined" : "") + "\"><rect x=\"" + fixed(a, 1) +
               "\" y=\"" + fixed(L.top, 1) + "\" width=\"" + fixed(std::max(b - a, 1.5), 1) + "\" height=\"" +
               fixed(L.height - L.top - L.bottom, 1) + "\"/><text x=\"" + fixed((a + b) / 2, 1) + "\" y=\"" +
               fixed(L.top + 18, 1) + "\">" + std::to_string(n + 1) + "</text></g>";
    }
    out += axes(L, f, niceStep(f.y1, 5) < 20 ? 20 : niceStep(f.y1, 5), xTicks, speedUnit(drive.mph), tx.time);
    // The signal's scale on the right.
    for (const int v : {0, 25, 50})
        out += "<text class=\"slabel\" x=\"" + fixed(L.width - L.right + 8, 1) + "\" y=\"" +
               fixed(signalFrame.py(v) + 5, 1) + "\">" + std::to_string(v) + "</text>";
    std::vector<std::optional<std::pair<double, double>>> speedPts, signalPts;
    for (const auto& [time, signal] : series.signal)
        signalPts.emplace_back(std::pair{signalFrame.px(time), signalFrame.py(signal)});
    for (const auto& p : series.speed) {
        if (p)
            speedPts.emplace_back(std::pair{f.px(p->first), f.py(p->second)});
        else
            speedPts.emplace_back(std::nullopt);
    }
    out += polylines(signalPts, "signal");
    out += polylines(speedPts, "speed");
    out += "</svg></div><ul class=\"legend\">" + legendItem("speed", tx.speedDriven) + legendItem("signal", tx.signal) +
           legendItem("band", tx.sectionsBand) + legendItem("band fined", tx.bandFined) + "</ul></section>";
    return out;
}

}  // namespace sectavel::report
