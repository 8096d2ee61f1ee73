#include "tools/report/DriveReport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Attribution.h"
#include "common/ControlText.h"
#include "geo/Geodesic.h"
#include "journal/DateTimeText.h"
#include "journal/JournalReport.h"

namespace sectavel {
namespace {

// ---- texts --------------------------------------------------------------------------------------

struct Texts {
    std::string_view lang, title, summary, date, timeSpan, distanceDriven, sectionsMonitored, noSections;
    std::string_view section, start, end, distance, average, limit, verdict, fined, notFined, noAverage;
    std::string_view endedAtGantry, endedOtherwise, speedDriven, averageShown, suggested, aboveLimit;
    std::string_view startGantry, endGantry, fromStart, wholeDrive, signal, sectionsBand, track;
    std::string_view openMap, trackNote, time, chartOfSection, usableFixes, startOf, endOf, bandFined, journeyRecord;
    std::string_view noLimit;
};

constexpr Texts kEnglish{
    "en", "Drive report", "Summary", "Date", "Time", "Distance driven", "Sections monitored",
    "No section was monitored on this drive.",
    "Section", "Start", "End", "Distance", "Average", "Limit", "Verdict", "above the limit: fined",
    "within the limit", "no average shown",
    "at the end gantry", "at STOP or at the end of the drive", "Speed driven", "Average shown",
    "Suggested speed", "Average above the limit",
    "Start gantry", "End gantry", "km from the start", "The whole drive", "Signal (0-50)",
    "Monitored sections", "Track",
    "Open in OpenStreetMap", "The track as driven; the monitored sections in colour, red where fined.",
    "Time", "Section", "Usable fixes", "Start of section", "End of section", "Monitored section, fined",
    "Journey record written",
    "no verdict: the limit is not a whole number"};

constexpr Texts kItalian{
    "it", "Resoconto del viaggio", "Riepilogo", "Data", "Orario", "Distanza percorsa", "Tratte controllate",
    "Nessuna tratta controllata in questo viaggio.",
    "Tratta", "Inizio", "Fine", "Distanza", "Media", "Limite", "Esito", "sopra il limite: multa",
    "entro il limite", "nessuna media mostrata",
    "al portale di fine", "a STOP o alla fine del viaggio", "Velocità tenuta", "Media mostrata",
    "Velocità suggerita", "Media sopra il limite",
    "Portale di inizio", "Portale di fine", "km dall'inizio", "Tutto il viaggio", "Segnale (0-50)",
    "Tratte controllate", "Percorso",
    "Apri in OpenStreetMap", "Il percorso fatto; le tratte controllate a colori, in rosso se sanzionate.",
    "Ora", "Tratta", "Posizioni utilizzabili", "Inizio della tratta", "Fine della tratta", "Tratta controllata, multa",
    "Registrazione scritta nel log",
    "nessun esito: il limite non è un numero intero"};

std::string_view verdictText(const Texts& tx, const DriveSection& section) {
    switch (sectionVerdict(section)) {
        case SectionVerdict::Fined: return tx.fined;
        case SectionVerdict::WithinLimit: return tx.notFined;
        case SectionVerdict::NoAverage: return tx.noAverage;
        case SectionVerdict::NoLimit: return tx.noLimit;
    }
    return tx.noLimit;
}

// ---- numbers and times --------------------------------------------------------------------------

// Fixed-point without the locale's help; SVG coordinates always use ".".
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string text(buffer.data(), end);
    // No "-0.0" for a value that rounds to zero.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// A number as the reader's language writes it: "7.4" in English, "7,4" in Italian.
std::string shown(double value, int decimals, const Texts& tx) {
    std::string text = fixed(value, decimals);
    if (tx.lang == "it")
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string dateText(double days) {
    const CivilDateTime c = civilDateTime(days);
    return std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day);
}

std::string clockText(double days) {
    const CivilDateTime c = civilDateTime(days);
    return twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
}

std::string clockTextShort(double days) {
    const CivilDateTime c = civilDateTime(days);
    return twoDigits(c.hour) + ":" + twoDigits(c.minute);
}

// Seconds since 1970 UTC as ISO 8601 with a Z: "2026-01-05T07:00:01Z" (".250" when not whole).
std::string isoUtc(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    const CivilDateTime c = civilDateTime(ms / 86'400'000.0 + 25569.0);
    std::string text = std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day) + "T" +
                       twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
    if (c.millisecond != 0) {
        const std::string m = std::to_string(c.millisecond);
        text += "." + std::string(3 - m.size(), '0') + m;
    }
    return text + "Z";
}

std::string coordinate(double degrees) { return fixed(degrees, 6); }

// ---- the drive's geometry -----------------------------------------------------------------------

bool hasPosition(const DriveSample& s) { return s.usable && !(s.latitude == 0.0 && s.longitude == 0.0); }

// The fixes of the track: the usable ones, each once (a pass on a block the receiver did not
// renew sees the same fix again).
std::vector<const DriveSample*> trackFixes(const std::vector<DriveSample>& samples) {
    std::vector<const DriveSample*> fixes;
    for (const DriveSample& s : samples) {
        if (!hasPosition(s)) continue;
        const DriveSample* p = fixes.empty() ? nullptr : fixes.back();
        if (p && p->latitude == s.latitude && p->longitude == s.longitude && p->speed == s.speed &&
            p->course == s.course)
            continue;
        fixes.push_back(&s);
    }
    return fixes;
}

// Kilometres driven up to each sample, summed over the usable fixes; a jump faster than any car
// (a position lost and found far away) is not counted.
std::vector<double> odometer(const std::vector<DriveSample>& samples) {
    std::vector<double> km(samples.size(), 0.0);
    double total = 0.0;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const DriveSample& s = samples[i];
        if (hasPosition(s)) {
            if (last) {
                const DriveSample& p = samples[*last];
                if (p.latitude != s.latitude || p.longitude != s.longitude) {
                    const double d = distanza(s.longitude, s.latitude, p.longitude, p.latitude);
                    const double hours = static_cast<double>(s.t - p.t) / 3'600'000.0;
                    if (std::isfinite(d) && hours > 0 && d / hours < 370.0) total += d;
                }
            }
            last = i;
        }
        km[i] = total;
    }
    return km;
}

// Whether a section covered this sample.
bool within(const DriveSection& section, const DriveSample& s) { return s.t >= section.startT && s.t <= section.endT; }

double sampleSpeed(const DriveSample& s, bool mph) { return speedIn(s.speed, s.mph, mph); }

std::optional<double> sampleNumber(const std::string& text, bool sampleMph, bool mph) {
    const auto value = shownNumber(text);
    if (!value) return std::nullopt;
    return speedIn(*value, sampleMph, mph);
}

// A tidy step for about `count` ticks over span: 1, 2, 5 times a power of ten.
double niceStep(double span, int count) {
    if (!(span > 0)) return 1.0;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10.0 * power;
}

double speedCeiling(double highest) {
    const double top = std::max(highest * 1.1, 40.0);
    return std::ceil(top / 20.0) * 20.0;
}

// ---- SVG pieces ---------------------------------------------------------------------------------

// A chart's drawing area in the units of its viewBox. Each chart is drawn twice, wide for a
// desktop and narrower and taller for a phone, and the style sheet shows the one that fits:
// a page without script cannot reshape one drawing.
struct Layout {
    std::string_view name;  // "wide" or "narrow": the class that the style sheet switches on
    std::string_view idSuffix;
    double width, height, left, right, top, bottom;
    int xTicks;  // about this many labels along the x axis
};

constexpr Layout kWide{"wide", "", 800, 320, 64, 64, 24, 48, 6};
constexpr Layout kNarrow{"narrow", "-phone", 400, 330, 44, 34, 24, 46, 4};

struct Frame {
    const Layout& L;
    double x0, x1, y0, y1;  // data ranges
    double px(double x) const { return L.left + (x - x0) / (x1 - x0) * (L.width - L.left - L.right); }
    double py(double y) const { return L.height - L.bottom - (y - y0) / (y1 - y0) * (L.height - L.top - L.bottom); }
};

std::string point(double x, double y) { return fixed(x, 1) + "," + fixed(y, 1); }

// Polylines through the points, broken where a point is missing.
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

// Axes with grid lines: y ticks every `yStep`, x ticks from the given labels.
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

// ---- the page's parts ---------------------------------------------------------------------------

struct SectionView {
    const DriveSection* section;
    std::size_t first = 0, last = 0;  // samples inside it
    bool hasSamples = false;
};

std::vector<SectionView> sectionViews(const DriveData& drive) {
    std::vector<SectionView> views;
    for (const DriveSection& section : drive.sections) {
        SectionView v{&section};
        for (std::size_t i = 0; i < drive.samples.size(); ++i) {
            if (!within(section, drive.samples[i])) continue;
            if (!v.hasSamples) v.first = i;
            v.last = i;
            v.hasSamples = true;
        }
        views.push_back(v);
    }
    return views;
}

std::string speedUnit(bool mph) { return mph ? "mph" : "km/h"; }

std::string sectionChart(const Layout& L, const DriveData& drive, const SectionView& view, std::size_t number,
                         const std::vector<double>& km, const Texts& tx) {
    const DriveSection& section = *view.section;
    const bool mph = drive.mph;
    const std::string unit = speedUnit(mph);
    const std::string id = "section-" + std::to_string(number);
    std::string out = "<section class=\"card\" id=\"" + id + "\"><h2>" + markupText(tx.section) + " " +
                      std::to_string(number) + "</h2>";
    if (!view.hasSamples) return out + "</section>";

    const double origin = km[view.first];
    double length = km[view.last] - origin;
    const auto limit = sampleNumber(section.limit, section.mph, mph);
    double highest = limit.value_or(0.0);
    std::vector<std::optional<std::pair<double, double>>> speedPts, averagePts, suggestedPts;
    std::vector<std::pair<double, double>> aboveSpans;  // distances where the average was above the limit
    bool aboveOpen = false;  // a stretch above the limit has begun at aboveFrom
    double aboveFrom = 0.0;
    for (std::size_t i = view.first; i <= view.last; ++i) {
        const DriveSample& s = drive.samples[i];
        const double x = km[i] - origin;
        if (hasPosition(s)) {
            const double v = sampleSpeed(s, mph);
            speedPts.emplace_back(std::pair{x, v});
            highest = std::max(highest, v);
        } else {
            speedPts.emplace_back(std::nullopt);
        }
        const auto average = sampleNumber(s.average, s.mph, mph);
        const auto sampleLimit = sampleNumber(s.limit, s.mph, mph);
        if (average && *average > 0) {
            averagePts.emplace_back(std::pair{x, *average});
            highest = std::max(highest, *average);
        } else {
            averagePts.emplace_back(std::nullopt);
        }
        const bool above = average && sampleLimit && *average > *sampleLimit;
        if (above && !aboveOpen) {
            aboveOpen = true;
            aboveFrom = x;
        }
        if (!above && aboveOpen) {
            aboveSpans.emplace_back(aboveFrom, x);
            aboveOpen = false;
        }
        const auto suggestion = sampleNumber(s.suggested, s.mph, mph);
        if (suggestion) {
            suggestedPts.emplace_back(std::pair{x, *suggestion});
            highest = std::max(highest, *suggestion);
        } else {
            suggestedPts.emplace_back(std::nullopt);
        }
    }
    if (aboveOpen) aboveSpans.emplace_back(aboveFrom, length);
    if (length < 0.1) length = 0.1;

    const Frame f{L, 0.0, length, 0.0, speedCeiling(highest)};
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
    out += polylines(scaled(speedPts), "speed");
    out += polylines(scaled(suggestedPts), "suggested");
    out += polylines(scaled(averagePts), "average");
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
    if (!section.record.empty())
        out += "<p class=\"note record\">" + markupText(tx.journeyRecord) + ": <code>" + markupText(section.record) +
               "</code></p>";
    return out + "</section>";
}

std::string driveChart(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx) {
    const auto& samples = drive.samples;
    const double t0 = samples.front().time, t1 = std::max(samples.back().time, t0 + 1.0 / 1440.0);
    double highest = 0.0;
    for (const DriveSample& s : samples)
        if (hasPosition(s)) highest = std::max(highest, sampleSpeed(s, drive.mph));
    const Frame f{L, t0, t1, 0.0, speedCeiling(highest)};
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
    for (const DriveSample& s : samples) {
        signalPts.emplace_back(std::pair{signalFrame.px(s.time), signalFrame.py(std::clamp(s.signal, 0, 50))});
        if (hasPosition(s))
            speedPts.emplace_back(std::pair{f.px(s.time), f.py(sampleSpeed(s, drive.mph))});
        else
            speedPts.emplace_back(std::nullopt);
    }
    out += polylines(signalPts, "signal");
    out += polylines(speedPts, "speed");
    out += "</svg></div><ul class=\"legend\">" + legendItem("speed", tx.speedDriven) + legendItem("signal", tx.signal) +
           legendItem("band", tx.sectionsBand) + legendItem("band fined", tx.bandFined) + "</ul></section>";
    return out;
}

// A link to OpenStreetMap at a position, ready for an attribute.
std::string mapHref(double latitude, double longitude) {
    return markupText(openStreetMapLink(coordinate(latitude), coordinate(longitude)));
}

std::string trackSketch(const Layout& L, const DriveData& drive, const std::vector<SectionView>& views, const Texts& tx) {
    std::vector<const DriveSample*> fixes;
    for (const DriveSample& s : drive.samples)
        if (hasPosition(s)) fixes.push_back(&s);
    std::string out = "<section class=\"card\" id=\"track\"><h2>" + markupText(tx.track) + "</h2>";
    if (fixes.empty()) return out + "</section>";

    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
    for (const DriveSample* s : fixes) {
        latMin = std::min(latMin, s->latitude);
        latMax = std::max(latMax, s->latitude);
        lonMin = std::min(lonMin, s->longitude);
        lonMax = std::max(lonMax, s->longitude);
    }
    // A local equirectangular projection around the drive's centre: east and north in km.
    const double lat0 = (latMin + latMax) / 2, lon0 = (lonMin + lonMax) / 2;
    constexpr double kKmPerDegree = 111.195;
    const double cosLat = std::cos(lat0 * 3.14159265358979323846 / 180.0);
    const auto east = [&](double lon) { return (lon - lon0) * kKmPerDegree * cosLat; };
    const auto north = [&](double lat) { return (lat - lat0) * kKmPerDegree; };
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
        out += marker(s.endLatitude, s.endLongitude, "end", k, endTitle);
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

// A card drawn for both layouts: the narrow card's drawing joins the wide card after its own.
std::string bothLayouts(std::string wide, const std::string& narrow) {
    const auto from = narrow.find("<svg"), to = narrow.find("</svg>");
    const auto at = wide.find("</svg>");
    if (from == std::string::npos || to == std::string::npos || at == std::string::npos) return wide;
    wide.insert(at + 6, narrow.substr(from, to + 6 - from));
    return wide;
}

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
        fact(tx.date, dateText(a) + (dateText(b) != dateText(a) ? " – " + dateText(b) : ""), "drive-date");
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
               markupText(s.endedAtGantry ? tx.endedAtGantry : tx.endedOtherwise) + ")</small></td>";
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

constexpr std::string_view kStyle = R"(
:root{--speed:#1f6fd1;--average:#222;--limit:#c62828;--above:rgba(229,57,53,.18);--suggested:#2e7d32;
--signal:#9e9e9e;--band:rgba(46,125,50,.12);--bandf:rgba(229,57,53,.16);--route:#b0b7c3;--ok:#2e7d32}
*{box-sizing:border-box}
body{margin:0;background:#f3f4f6;color:#1b1f24;font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header{background:#1b2a41;color:#fff;padding:16px 20px}
header h1{margin:0;font-size:1.5em}
header p{margin:4px 0 0;opacity:.85}
main{max-width:1000px;margin:0 auto;padding:12px}
.card{background:#fff;border-radius:10px;box-shadow:0 1px 3px rgba(0,0,0,.12);padding:14px 16px;margin:12px 0}
h2{margin:0 0 10px;font-size:1.2em}
.facts{display:grid;grid-template-columns:repeat(auto-fit,minmax(170px,1fr));gap:8px 16px;margin:0 0 12px}
.facts div{background:#f7f8fa;border-radius:8px;padding:8px 10px}
dt{font-size:.8em;color:#5b6470;text-transform:uppercase;letter-spacing:.03em}
dd{margin:2px 0 0;font-size:1.15em;font-weight:600}
.table-wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{padding:6px 8px;border-bottom:1px solid #e3e6ea;text-align:left;vertical-align:top}
th{font-size:.85em;color:#5b6470}
td.num{text-align:right;white-space:nowrap}
tr.fined .verdict{color:var(--limit);font-weight:700}
tr.ok .verdict{color:var(--ok);font-weight:600}
.chart-wrap{width:100%}
svg.chart{display:block;width:100%;height:auto}
svg.narrow{display:none}
svg.narrow text{font-size:13px}
svg .grid line{stroke:#e3e6ea;stroke-width:1}
svg .grid .plot{fill:none;stroke:#9aa3ad;stroke-width:1}
svg text{font-family:inherit;font-size:15px;fill:#4a525c}
svg .ylabel,svg .unit{text-anchor:end}
svg .xlabel{text-anchor:middle}
svg .xunit{text-anchor:end}
svg .slabel{text-anchor:start;fill:#8a9099}
svg polyline{fill:none;stroke-linejoin:round;stroke-linecap:round}
svg .speed{stroke:var(--speed);stroke-width:2}
svg .average{stroke:var(--average);stroke-width:3.5}
svg .suggested{stroke:var(--suggested);stroke-width:2;stroke-dasharray:2 5}
svg .signal{stroke:var(--signal);stroke-width:1.5}
svg .limit{stroke:var(--limit);stroke-width:2.5;stroke-dasharray:10 6}
svg rect.above{fill:var(--above)}
svg .band rect{fill:var(--band)}
svg .band.fined rect{fill:var(--bandf)}
svg .band text{text-anchor:middle;font-weight:700;fill:#33404d}
svg .gantry line{stroke:#6a1b9a;stroke-width:2.5}
svg .gantry text{fill:#6a1b9a;font-weight:600}
svg .route{stroke:var(--route);stroke-width:4}
svg .route-section{stroke:var(--ok);stroke-width:6}
svg .route-section.fined{stroke:var(--limit)}
svg .marker circle{stroke:#fff;stroke-width:3}
svg .marker.start circle{fill:#2e7d32}
svg .marker.end circle{fill:#c62828}
svg .marker text{text-anchor:middle;font-weight:700;fill:#1b1f24}
svg .scale line{stroke:#4a525c;stroke-width:3}
svg .scale text{text-anchor:end}
.legend{display:flex;flex-wrap:wrap;gap:4px 18px;list-style:none;margin:8px 0 0;padding:0;font-size:.9em}
.key{display:inline-block;width:26px;height:12px;margin-right:6px;vertical-align:middle;border-radius:2px}
.key.speed{background:var(--speed);height:3px}
.key.average{background:var(--average);height:5px}
.key.limit{border-top:3px dashed var(--limit);height:0}
.key.above{background:var(--above);border:1px solid rgba(229,57,53,.4)}
.key.suggested{border-top:3px dotted var(--suggested);height:0}
.key.gantry{background:#6a1b9a;width:4px}
.key.signal{background:var(--signal);height:2px}
.key.band{background:var(--band);border:1px solid rgba(46,125,50,.4)}
.key.band.fined{background:var(--bandf);border-color:rgba(229,57,53,.4)}
.note{color:#5b6470;font-size:.9em;margin:8px 0 0}
.places{margin:8px 0 0;padding-left:20px}
.record code{font-size:.85em;word-break:break-all}
.places li{margin:4px 0}
a{color:#1f5fb8}
@media (max-width:640px){
 body{font-size:15px}
 main{padding:6px}
 .card{padding:12px 10px;margin:8px 0;border-radius:8px}
 svg.wide{display:none}
 svg.narrow{display:block}
 thead{display:none}
 table,tbody,tr,td{display:block;width:100%}
 tr{border:1px solid #e3e6ea;border-radius:8px;margin:0 0 8px;padding:4px 8px}
 td,td.num{border:0;padding:3px 0;text-align:right;white-space:normal}
 td::before{content:attr(data-label);float:left;margin-right:12px;color:#5b6470;font-size:.85em}
}
)";

}  // namespace

std::string markupText(std::string_view text) {
    const std::string shown = escapeControlCharacters(text, LineBreaks::Kept);
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The footer that gantry rows from OpenStreetMap call for; nothing without them.
static std::string gantryDataCredit(const DriveData& drive) {
    if (!drive.openStreetMapGantries) return {};
    return "<footer style=\"max-width:1000px;margin:0 auto;padding:0 12px 16px\"><p class=\"note\"><a href=\"https://www.openstreetmap.org/copyright\">" + markupText(kGantryDataCredit) +
           "</a></p></footer>\n";
}

std::string driveReportHtml(const DriveData& drive) {
    const Texts& tx = drive.english ? kEnglish : kItalian;
    const std::vector<double> km = odometer(drive.samples);
    const std::vector<SectionView> views = sectionViews(drive);

    std::string page = "<!DOCTYPE html>\n<html lang=\"" + std::string(tx.lang) +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Sectavel – " +
                       markupText(tx.title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    page += "<header><h1>Sectavel – " + markupText(tx.title) + "</h1>";
    if (!drive.samples.empty())
        page += "<p>" + markupText(dateText(drive.samples.front().time)) + " · " +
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

std::string driveGpx(const DriveData& drive) {
    const Texts& tx = drive.english ? kEnglish : kItalian;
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
