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

// Splits a log into receiver cycles as the receiver sent them, by the one rule of the replay too
// (input/ReceiverCycles.h): a cycle begins where a sentence carries a time of the fix other than
// the cycle's; lines without one go with the cycle the receiver sent them in. Lines starting
// with "#" (comments in collected logs) are left out; every other byte is kept, line ends as
// they stand.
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
