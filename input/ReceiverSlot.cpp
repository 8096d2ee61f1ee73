#include "input/ReceiverSlot.h"

#include <utility>

namespace sectavel {
namespace {

// Compared as unsigned bytes: letters beyond ASCII (0x80 and up) are text, not control characters.
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string_view trimReceiverBlock(std::string_view block) {
    while (!block.empty() && isBlankOrControl(block.front())) block.remove_prefix(1);
    while (!block.empty() && isBlankOrControl(block.back())) block.remove_suffix(1);
    return block;
}

bool holdsPositionSentence(std::string_view block) {
    return block.find("$GPRMC") != std::string_view::npos || block.find("$GPGSA") != std::string_view::npos;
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
