#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sectavel {

// When the receiver says a fix was taken. One rule for every reader of recorded sentences (the
// replay, the simulated receiver): the sentences that carry the UTC time of the fix are RMC,
// GGA, GNS, GBS, GST and GRS (field 1) and GLL (field 5), of any talker. ZDA is not one of them:
// it gives the receiver's clock, which some receivers send running ahead of the fix.

// The field holding the time of the fix in a sentence of this talker-independent type ("RMC"),
// or 0 when the type carries none.
std::size_t utcTimeFieldOf(std::string_view type);

// hhmmss with an optional fraction (".", then digits) as milliseconds of the day; nothing for
// anything else (hours beyond 23, minutes beyond 59, seconds beyond 60: a leap second is one).
std::optional<std::int64_t> parseUtcTimeOfDay(std::string_view text);

// ddmmyy as days since 1970-01-01 (years 80-99 are 1980-1999, the others 2000-2079); nothing
// for a text that is not a real date.
std::optional<std::int64_t> parseNmeaDate(std::string_view text);

// The time of the fix a sentence gives, and its date where the sentence gives one (an RMC of a
// valid fix: before its first fix a receiver may send the date of its own clock, years off).
struct NmeaStamp {
    std::int64_t utcMs = 0;            // milliseconds of the day
    std::optional<std::int64_t> day;   // days since 1970-01-01
};

// The stamp of one sentence (starting at its "$"): only a sentence of a timed type whose
// checksum a log allows (checksumAllowsInLog) and whose time reads.
std::optional<NmeaStamp> nmeaSentenceStamp(std::string_view sentence);

// The first stamp among the sentences of a line (sentences glued together are each looked at),
// with a date from any of them that gives one for that time.
std::optional<NmeaStamp> nmeaLineStamp(std::string_view line);

}  // namespace sectavel
