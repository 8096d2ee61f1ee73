#include "tools/sim/NmeaLog.h"

#include <algorithm>
#include <cmath>

#include "common/TrimText.h"
#include "input/ReceiverCycles.h"

namespace sectavel::sim {
namespace {

constexpr double kSecondsPerDay = 86400.0;

Cycle fromReceiverCycle(const ReceiverCycle& cycle) {
    Cycle out;
    for (const CycleLine& line : cycle.lines) out.bytes += line.text;
    if (cycle.utcMs) out.secondOfDay = static_cast<double>(*cycle.utcMs) / 1000.0;
    return out;
}

}  // namespace

std::vector<Cycle> splitCycles(std::string_view log) {
    std::vector<Cycle> cycles;
    ReceiverCycles rule;
    // A line is handed to the rule once the next line that is not blank comes: blank lines stay
    // with the line before them, as they stand.
    std::string held;
    int heldNumber = 0;
    const auto handOver = [&] {
        if (held.empty()) return;
        rule.add(held, heldNumber);
        held.clear();
        while (auto cycle = rule.next()) cycles.push_back(fromReceiverCycle(*cycle));
    };
    int number = 0;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        end = end == std::string_view::npos ? log.size() : end + 1;
        const std::string_view line = log.substr(start, end - start);
        start = end;
        ++number;
        if (line.front() == '#') continue;
        if (!trimBlankOrControl(line).empty() && heldNumber != 0 && !trimBlankOrControl(held).empty()) handOver();
        if (held.empty() || trimBlankOrControl(held).empty()) heldNumber = number;
        held += line;
    }
    handOver();
    rule.finish();
    while (auto cycle = rule.next()) cycles.push_back(fromReceiverCycle(*cycle));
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
