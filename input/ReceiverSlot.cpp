#include "input/ReceiverSlot.h"

#include <array>
#include <utility>

#include "common/TrimText.h"
#include "input/NmeaSentence.h"

namespace sectavel {
namespace {

// The sentences a fix is made of, of any talker (NmeaParser.h).
constexpr std::array<std::string_view, 5> kPositionTypes{"RMC", "GGA", "GNS", "GSA", "VTG"};

}  // namespace

std::string_view trimReceiverBlock(std::string_view block) {
    return trimBlankOrControl(block);
}

bool holdsPositionSentence(std::string_view block) {
    for (std::size_t at = block.find('$'); at != std::string_view::npos; at = block.find('$', at + 1)) {
        const std::string_view type = nmeaSentenceType(block.substr(at));
        for (const std::string_view kept : kPositionTypes)
            if (type == kept) return true;
    }
    return false;
}

bool ReceiverSlot::offer(std::string_view block) noexcept {
    try {
        const std::string_view trimmed = trimReceiverBlock(block);
        if (!holdsPositionSentence(trimmed)) return false;
        std::string kept(trimmed);  // copied outside the lock; only the swap happens under it
        {
            const std::lock_guard lock(mutex_);
            newestBlock.swap(kept);
            ++serial_;
        }
        return true;  // the old block is freed here, outside the lock
    } catch (...) {
        return false;
    }
}

std::string ReceiverSlot::snapshot() const {
    const std::lock_guard lock(mutex_);
    return newestBlock;
}

ReceiverBlock ReceiverSlot::numberedSnapshot() const {
    const std::lock_guard lock(mutex_);
    return {newestBlock, serial_};
}

}  // namespace sectavel
