#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pieces the report's charts are drawn with: layouts, frames, lines, axes, legends.

namespace sectavel::report {

// A chart's drawing area in the units of its viewBox. Each chart is drawn twice, wide for a
// desktop and narrower and taller for a phone, and the style sheet shows the one that fits:
// a page without script cannot reshape one drawing.
struct Layout {
    std::string_view name;  // "wide" or "narrow": the class that the style sheet switches on
    std::string_view idSuffix;
    double width, height, left, right, top, bottom;
    int xTicks;  // about this many labels along the x axis
};

inline constexpr Layout kWide{"wide", "", 800, 320, 64, 64, 24, 48, 6};
inline constexpr Layout kNarrow{"narrow", "-phone", 400, 330, 44, 34, 24, 46, 4};

struct Frame {
    const Layout& L;
    double x0, x1, y0, y1;  // data ranges
    double px(double x) const { return L.left + (x - x0) / (x1 - x0) * (L.width - L.left - L.right); }
    double py(double y) const { return L.height - L.bottom - (y - y0) / (y1 - y0) * (L.height - L.top - L.bottom); }
};

std::string point(double x, double y);
// Polylines through the points, broken where a point is missing.
std::string polylines(const std::vector<std::optional<std::pair<double, double>>>& points, std::string_view cls);
// The opening of a chart's <svg>, its label as title and aria-label.
std::string svgOpen(const Layout& L, std::string_view id, std::string_view cls, double height, std::string_view label);
// Axes with grid lines: y ticks every `yStep`, x ticks from the given labels.
std::string axes(const Layout& L, const Frame& f, double yStep, const std::vector<std::pair<double, std::string>>& xTicks,
                 std::string_view yUnit, std::string_view xUnit);
std::string legendItem(std::string_view cls, std::string_view text);
// A card drawn for both layouts: the narrow card's drawing joins the wide card after its own.
std::string bothLayouts(std::string wide, const std::string& narrow);

}  // namespace sectavel::report
