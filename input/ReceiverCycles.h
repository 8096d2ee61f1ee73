#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel {

// One line of a recorded log as a cycle keeps it.
struct CycleLine {
    std::string text;   // as it was given (the replay gives it trimmed, the simulator with its line end)
    int number = 0;     // the line's number in the log
    bool timed = false; // it carries the time of the fix (NmeaTime.h)
};

// One receiver cycle of a recorded log: the sentences the receiver sent for one fix.
struct ReceiverCycle {
    std::vector<CycleLine> lines;
    std::optional<std::int64_t> utcMs;  // the time of the fix, ms of the day; none only when no line
                                        // of the whole log carries one
    std::optional<std::int64_t> day;    // days since 1970-01-01, where an RMC of a valid fix gives it
    int timedLine = 0;                  // the line that gave the cycle its time
};

// The one rule of what makes a receiver cycle in a recorded log, for the replay and the
// simulated receiver alike.
//
// A cycle starts with a sentence whose time of the fix (NmeaTime.h) differs from the cycle's.
// Lines without one (GSA, GSV, VTG, ZDA, proprietary sentences, a sentence with a bad checksum
// or a malformed time) go with the cycle the receiver sent them in. Those before the log's first
// time join the first cycle; those between the last timed sentence of one cycle and the first of
// the next (the "tail") close the cycle before, unless the log shows that the receiver sends them
// ahead of its timed sentences. Two things show it:
//   - inside a cycle, an untimed sentence between two timed ones: a receiver that sends
//     GGA, GSA, RMC shows, in a second with GGA, that its GSA comes before its RMC; so in a second
//     without GGA the GSA that comes before the RMC is that RMC's (a GGA sent only every few
//     seconds needs no second GGA to show it). One that was also seen after the timed sentence
//     that ends the cycle before (RMC, VTG, GGA: a VTG after its RMC) stays with that cycle;
//   - a GSA whose HDOP is that of the next cycle's GGA, not of the one before: the receiver opens
//     its cycle with that GSA.
// A cycle whose tail holds a GSA waits until the log has shown where that GSA belongs, 64 cycles
// at most; then the tail closes the cycle before.
//
// Lines are given one at a time; the cycles come out in order, each once it is settled.
class ReceiverCycles {
public:
    // The next line of the log. Blank lines are the caller's to drop; any other line is kept.
    void add(std::string_view text, int number);
    // The log has ended: every cycle still waiting is settled.
    void finish();
    // The next settled cycle, in the log's order; nothing when none is ready yet.
    std::optional<ReceiverCycle> next();

private:
    struct Pending {
        ReceiverCycle cycle;
        std::optional<double> ggaHdop;  // from the cycle's GGA
        std::string firstTimedType;     // the type of its first timed sentence ("RMC")
        std::size_t tailStart() const;
    };

    void closed();
    void learnFromInside(const Pending& cycle);
    void learnFromHdop();
    bool waits(const Pending& cycle) const;
    void settleOldest();

    std::optional<Pending> current_;
    std::deque<Pending> unsettled_;
    std::deque<ReceiverCycle> done_;
    // What the log has shown of the receiver's order: untimed types seen inside a cycle, with the
    // timed types each was seen after and before.
    struct Place {
        std::set<std::string, std::less<>> after;
        std::set<std::string, std::less<>> before;
    };
    std::map<std::string, Place, std::less<>> places_;
    // The type a GSA-first receiver opens its cycles with, or that it sends its timed ones first.
    enum class Opening { Unknown, TimedFirst, TypeFirst } opening_ = Opening::Unknown;
    std::string openingType_;
};

}  // namespace sectavel
