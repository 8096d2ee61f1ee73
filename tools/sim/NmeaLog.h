#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel::sim {

// One receiver cycle of a log: the sentences of one time stamp, bytes as they stand in the log.
struct Cycle {
    std::string bytes;
    std::optional<double> secondOfDay;  // the cycle's UTC time stamp, when a sentence carried one
};

// The time stamp (seconds since midnight UTC) of a sentence that carries one: RMC, GGA, GNS,
// ZDA (field 1) and GLL (field 5), of any talker. Nothing for other lines.
std::optional<double> sentenceTime(std::string_view line);

// Splits a log into receiver cycles: a cycle begins where a sentence carries a time stamp other
// than that of the cycle before. Lines without a time stamp stay with the cycle they follow
// (lines before the first stamp go with the first cycle). Lines starting with "#" (comments in
// collected logs) are left out; every other byte is kept, line ends as they stand.
std::vector<Cycle> splitCycles(std::string_view log);

// When each cycle starts, in seconds from the first, following the log's time stamps divided by
// speedup. A step that goes backwards by more than half a day crosses midnight. A step that is
// not positive or longer than maxGapSeconds (a log cut and pasted, a receiver switched off) is
// replaced by the log's usual step (the median), 1 s when the log has none.
std::vector<double> cycleStarts(const std::vector<Cycle>& cycles, double speedup, double maxGapSeconds);

// The usual step between cycles of a log, in seconds (the median of the positive steps up to
// maxGapSeconds); 1 when there is none.
double usualStep(const std::vector<Cycle>& cycles, double maxGapSeconds);

}  // namespace sectavel::sim
