#include "tools/report/DriveGeometry.h"

#include <algorithm>
#include <cmath>

#include "geo/Geodesic.h"

namespace sectavel::report {

bool hasPosition(const DriveSample& s) { return s.usable && !(s.latitude == 0.0 && s.longitude == 0.0); }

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

bool within(const DriveSection& section, const DriveSample& s) { return s.t >= section.startT && s.t <= section.endT; }

double sampleSpeed(const DriveSample& s, bool mph) { return speedIn(s.speed, s.mph, mph); }

std::optional<double> sampleNumber(const std::string& text, bool sampleMph, bool mph) {
    const auto value = shownNumber(text);
    if (!value) return std::nullopt;
    return speedIn(*value, sampleMph, mph);
}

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

}  // namespace sectavel::report
