#include "input/ReceiverCycles.h"

#include <iterator>
#include <utility>

#include "common/NumberText.h"
#include "common/SplitString.h"
#include "common/TrimText.h"
#include "input/NmeaSentence.h"
#include "input/NmeaTime.h"

namespace sectavel {
namespace {

// How many cycles wait, at most, while the log has not yet shown where their tail belongs.
constexpr std::size_t kMaxUnsettledCycles = 64;

// The type of the line's first sentence ("GSA"), empty for a line that does not start with one.
std::string_view lineType(std::string_view line) {
    return nmeaSentenceType(trimBlankOrControl(line));
}

// The HDOP that a sentence of the given type (GGA: field 8, GSA: field 16) in the line gives, if
// its checksum allows it.
std::optional<double> lineHdop(std::string_view line, std::string_view type, std::size_t field) {
    for (std::size_t pos = line.find('$'); pos != std::string_view::npos;) {
        const std::size_t next = line.find('$', pos + 1);
        const std::string_view sentence = trimBlankOrControl(
            line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        pos = next;
        if (nmeaSentenceType(sentence) != type || !checksumAllowsInLog(sentence)) continue;
        const StringArray fields = SplitString(sentence.substr(0, sentence.find('*')), ',');
        if (field < fields.size())
            if (const auto hdop = parseReal(fields[field])) return hdop;
    }
    return std::nullopt;
}

}  // namespace

// Where the cycle's tail begins: the untimed lines after its last timed one.
std::size_t ReceiverCycles::Pending::tailStart() const {
    const auto& lines = cycle.lines;
    std::size_t at = lines.size();
    while (at > 0 && !lines[at - 1].timed) --at;
    return at == 0 ? lines.size() : at;  // lines before the first time are no tail
}

void ReceiverCycles::add(std::string_view text, int number) {
    const auto stamp = nmeaLineStamp(text);
    const bool opens = current_ && stamp && current_->cycle.utcMs && stamp->utcMs != *current_->cycle.utcMs;
    if (opens) {
        unsettled_.push_back(std::move(*current_));
        current_.reset();
    }
    if (!current_) current_ = Pending{};
    ReceiverCycle& cycle = current_->cycle;
    if (stamp && !cycle.utcMs) {
        cycle.utcMs = stamp->utcMs;
        cycle.timedLine = number;
        current_->firstTimedType = std::string(lineType(text));
    }
    if (stamp && stamp->day && !cycle.day) cycle.day = stamp->day;
    if (stamp && !current_->ggaHdop) current_->ggaHdop = lineHdop(text, "GGA", 8);
    cycle.lines.push_back(CycleLine{std::string(text), number, stamp.has_value()});
    if (opens) closed();
}

void ReceiverCycles::finish() {
    if (current_) {
        unsettled_.push_back(std::move(*current_));
        current_.reset();
        learnFromInside(unsettled_.back());
        learnFromHdop();
    }
    while (!unsettled_.empty()) settleOldest();  // the log's end closes the last cycle whole
}

std::optional<ReceiverCycle> ReceiverCycles::next() {
    if (done_.empty()) return std::nullopt;
    ReceiverCycle cycle = std::move(done_.front());
    done_.pop_front();
    return cycle;
}

// The cycle before the one just opened is complete but for its tail, which the new one may take.
void ReceiverCycles::closed() {
    learnFromInside(unsettled_.back());
    learnFromHdop();
    while (!unsettled_.empty() && (unsettled_.size() > kMaxUnsettledCycles || !waits(unsettled_.front())))
        settleOldest();
}

// Untimed sentences between two timed ones of the cycle: each comes after the timed ones before
// it and before the timed ones after it.
void ReceiverCycles::learnFromInside(const Pending& pending) {
    const auto& lines = pending.cycle.lines;
    std::size_t first = 0;
    while (first < lines.size() && !lines[first].timed) ++first;
    const std::size_t tail = pending.tailStart();
    for (std::size_t i = first + 1; i < tail; ++i) {
        if (lines[i].timed) continue;
        const std::string_view type = lineType(lines[i].text);
        if (type.empty()) continue;
        Place& place = places_[std::string(type)];
        for (std::size_t j = first; j < tail; ++j)
            if (lines[j].timed) (j < i ? place.after : place.before).emplace(lineType(lines[j].text));
    }
}

// Looks at the boundary between the last two closed cycles, once the second has its GGA.
void ReceiverCycles::learnFromHdop() {
    if (opening_ != Opening::Unknown || unsettled_.size() < 2) return;
    const Pending& before = unsettled_[unsettled_.size() - 2];
    const Pending& after = unsettled_.back();
    if (!before.ggaHdop || !after.ggaHdop || *before.ggaHdop == *after.ggaHdop) return;
    const auto& lines = before.cycle.lines;
    for (std::size_t i = before.tailStart(); i < lines.size(); ++i) {
        const auto hdop = lineHdop(lines[i].text, "GSA", 16);
        if (!hdop) continue;
        if (*hdop == *after.ggaHdop) {
            opening_ = Opening::TypeFirst;
            openingType_ = std::string(lineType(lines[i].text));
        } else if (*hdop == *before.ggaHdop) {
            opening_ = Opening::TimedFirst;
        }
        return;
    }
}

// A tail with a GSA waits while the log has shown neither where the receiver sends its GSA nor
// how it opens its cycles.
bool ReceiverCycles::waits(const Pending& pending) const {
    if (opening_ != Opening::Unknown || places_.contains("GSA")) return false;
    const auto& lines = pending.cycle.lines;
    for (std::size_t i = pending.tailStart(); i < lines.size(); ++i)
        if (lineType(lines[i].text) == "GSA") return true;
    return false;
}

// The oldest waiting cycle gives the part of its tail that belongs to the next cycle, and is done.
void ReceiverCycles::settleOldest() {
    Pending& oldest = unsettled_.front();
    Pending* next = unsettled_.size() > 1 ? &unsettled_[1] : (current_ ? &*current_ : nullptr);
    auto& lines = oldest.cycle.lines;
    const std::size_t tail = oldest.tailStart();
    std::size_t split = lines.size();
    if (next) {
        const std::string_view lastTimedType = tail > 0 ? lineType(lines[tail - 1].text) : std::string_view();
        for (std::size_t i = tail; i < lines.size() && split == lines.size(); ++i) {
            const std::string_view type = lineType(lines[i].text);
            const auto seen = places_.find(type);
            if (seen != places_.end() && seen->second.before.contains(next->firstTimedType) &&
                !seen->second.after.contains(lastTimedType))
                split = i;
            else if (opening_ == Opening::TypeFirst && type == openingType_)
                split = i;
        }
        auto& nextLines = next->cycle.lines;
        nextLines.insert(nextLines.begin(), std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(split)),
                         std::make_move_iterator(lines.end()));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(split), lines.end());
    }
    done_.push_back(std::move(oldest.cycle));
    unsettled_.pop_front();
}

}  // namespace sectavel
