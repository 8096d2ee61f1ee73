#include "tools/report/SvgParts.h"

#include "tools/report/DriveReport.h"
#include "tools/report/ReportFormat.h"

namespace sectavel::report {

std::string point(double x, double y) { return fixed(x, 1) + "," + fixed(y, 1); }

std::string polylines(const std::vector<std::optional<std::pair<double, double>>>& points, std::string_view cls) {
    std::string out, current;
    std::size_t count = 0;
    const auto flush = [&] {
        if (count >= 1) out += "<polyline class=\"" + std::string(cls) + "\" points=\"" + current + "\"/>";
        current.clear();
        count = 0;
    };
    for (const auto& p : points) {
        if (!p) {
            flush();
            continue;
        }
        if (count > 0) current += ' ';
        current += point(p->first, p->second);
        ++count;
    }
    flush();
    return out;
}

std::string svgOpen(const Layout& L, std::string_view id, std::string_view cls, double height, std::string_view label) {
    return "<svg id=\"" + std::string(id) + std::string(L.idSuffix) + "\" class=\"" + std::string(cls) + " " +
           std::string(L.name) + "\" viewBox=\"0 0 " +
           fixed(L.width, 0) + " " + fixed(height, 0) +
           "\" preserveAspectRatio=\"xMidYMid meet\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\" aria-label=\"" +
           markupText(label) + "\"><title>" + markupText(label) + "</title>";
}

std::string axes(const Layout& L, const Frame& f, double yStep, const std::vector<std::pair<double, std::string>>& xTicks,
                 std::string_view yUnit, std::string_view xUnit) {
    std::string out = "<g class=\"grid\">";
    for (double y = f.y0; y <= f.y1 + 1e-9; y += yStep) {
        out += "<line x1=\"" + fixed(L.left, 1) + "\" x2=\"" + fixed(L.width - L.right, 1) + "\" y1=\"" +
               fixed(f.py(y), 1) + "\" y2=\"" + fixed(f.py(y), 1) + "\"/>";
        out += "<text class=\"ylabel\" x=\"" + fixed(L.left - 8, 1) + "\" y=\"" + fixed(f.py(y) + 5, 1) + "\">" +
               fixed(y, 0) + "</text>";
    }
    for (const auto& [x, label] : xTicks) {
        out += "<line x1=\"" + fixed(f.px(x), 1) + "\" x2=\"" + fixed(f.px(x), 1) + "\" y1=\"" + fixed(L.top, 1) +
               "\" y2=\"" + fixed(L.height - L.bottom, 1) + "\"/>";
        out += "<text class=\"xlabel\" x=\"" + fixed(f.px(x), 1) + "\" y=\"" + fixed(L.height - L.bottom + 24, 1) +
               "\">" + markupText(label) + "</text>";
    }
    out += "<text class=\"unit\" x=\"" + fixed(L.left - 8, 1) + "\" y=\"" + fixed(L.top - 8, 1) + "\">" +
           markupText(yUnit) + "</text>";
    out += "<text class=\"unit xunit\" x=\"" + fixed(L.width - L.right, 1) + "\" y=\"" + fixed(L.height - 4, 1) +
           "\">" + markupText(xUnit) + "</text>";
    out += "<rect class=\"plot\" x=\"" + fixed(L.left, 1) + "\" y=\"" + fixed(L.top, 1) + "\" width=\"" +
           fixed(L.width - L.left - L.right, 1) + "\" height=\"" + fixed(L.height - L.top - L.bottom, 1) + "\"/>";
    return out + "</g>";
}

std::string legendItem(std::string_view cls, std::string_view text) {
    return "<li><span class=\"key " + std::string(cls) + "\"></span>" + markupText(text) + "</li>";
}

std::string bothLayouts(std::string wide, const std::string& narrow) {
    const auto from = narrow.find("<svg"), to = narrow.find("</svg>");
    const auto at = wide.find("</svg>");
    if (from == std::string::npos || to == std::string::npos || at == std::string::npos) return wide;
    wide.insert(at + 6, narrow.substr(from, to + 6 - from));
    return wide;
}

}  // namespace sectavel::report
