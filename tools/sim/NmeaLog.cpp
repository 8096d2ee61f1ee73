#include "tools/sim/NmeaLog.h"

#include <algorithm>
#include <cmath>

#include "common/NumberText.h"

namespace sectavel::sim {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Field `index` of a sentence (0 is the address "$GPRMC"), without the checksum part.
std::string_view field(std::string_view sentence, std::size_t index) {
    const std::size_t star = sentence.find('*');
    if (star != std::string_view::npos) sentence = sentence.substr(0, star);
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t comma = sentence.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    const std::size_t end = sentence.find(',', start);
    return sentence.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<double> timeOfDay(std::string_view text) {
    if (text.size() < 6) return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto seconds = parseReal(text.substr(4));
    if (!seconds) return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
    if (hours > 23 || minutes > 59 || *seconds < 0.0 || *seconds >= 61.0) return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + *seconds;
}

}  // namespace

std::optional<double> sentenceTime(std::string_view line) {
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return std::nullopt;
    line = line.substr(dollar);
    const std::string_view address = field(line, 0);
    if (address.size() != 6) return std::nullopt;
    const std::string_view type = address.substr(3);
    if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA") return timeOfDay(field(line, 1));
    if (type == "GLL") return timeOfDay(field(line, 5));
    return std::nullopt;
}

std::vector<Cycle> splitCycles(std::string_view log) {
    std::vector<Cycle> cycles;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        end = end == std::string_view::npos ? log.size() : end + 1;
        const std::string_view line = log.substr(start, end - start);
        start = end;
        if (line.front() == '#') continue;

        const auto stamp = sentenceTime(line);
        const bool newCycle = cycles.empty() ||
                              (stamp && cycles.back().secondOfDay && *cycles.back().secondOfDay != *stamp);
        if (newCycle) cycles.push_back(Cycle{});
        Cycle& cycle = cycles.back();
        if (stamp && !cycle.secondOfDay) cycle.secondOfDay = stamp;
        cycle.bytes.append(line);
    }
    return cycles;
}

namespace {

std::vector<std::optional<double>> steps(const std::vector<Cycle>& cycles) {
    std::vector<std::optional<double>> result;
    for (std::size_t i = 1; i < cycles.size(); ++i) {
        const auto& a = cycles[i - 1].secondOfDay;
        const auto& b = cycles[i].secondOfDay;
        if (!a || !b) {
            result.emplace_back();
            continue;
        }
        double step = *b - *a;
        if (step < -kSecondsPerDay / 2) step += kSecondsPerDay;
        result.emplace_back(step);
    }
    return result;
}

}  // namespace

double usualStep(const std::vector<Cycle>& cycles, double maxGapSeconds) {
    std::vector<double> usable;
    for (const auto& step : steps(cycles))
        if (step && *step > 0.0 && *step <= maxGapSeconds) usable.push_back(*step);
    if (usable.empty()) return 1.0;
    std::nth_element(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(usable.size() / 2), usable.end());
    return usable[usable.size() / 2];
}

std::vector<double> cycleStarts(const std::vector<Cycle>& cycles, double speedup, double maxGapSeconds) {
    std::vector<double> starts;
    if (cycles.empty()) return starts;
    const double usual = usualStep(cycles, maxGapSeconds);
    starts.push_back(0.0);
    for (const auto& step : steps(cycles)) {
        const double s = step && *step > 0.0 && *step <= maxGapSeconds ? *step : usual;
        starts.push_back(starts.back() + s / speedup);
    }
    return starts;
}

}  // namespace sectavel::sim
