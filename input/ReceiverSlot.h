#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sectavel {

// The slot's newest block with its number: the number grows by one with every block the slot
// keeps (0 before the first), so a reader can tell a block it has already seen from a new one
// with the same text.
struct ReceiverBlock {
    std::string text;
    std::uint64_t serial = 0;
};

// The receiver's slot: the newest block read from the port that holds a sentence a fix is made
// of (holdsPositionSentence). The receiver thread offers every block it reads; the window thread (the monitor tick)
// takes a copy at every tick. Both sides hold the lock only to replace or copy the text, so a
// reader gets either the old block or the new one, whole.
class ReceiverSlot {
public:
    // Keeps the block, with every character of code 32 or less (blanks, CR, LF, other control
    // characters) removed from both ends, when it holds a sentence a fix is made of.
    // Any other block, an empty one included, leaves the slot as it was. Returns true when the
    // block was kept. Never throws: a failure (out of memory) leaves the slot as it was.
    bool offer(std::string_view block) noexcept;

    // A copy of the newest kept block; empty until the first one. Reading does not clear it.
    std::string snapshot() const;
    // The same with the block's number.
    ReceiverBlock numberedSnapshot() const;

private:
    mutable std::mutex mutex_;
    std::string newestBlock;
    std::uint64_t serial_ = 0;
};

// What the window thread and the receiver thread share, owned by whoever builds both (the
// program's wiring) and handed to each as it is built: the slot, and GpsRunning, which the
// window writes (a source is running) and the receiver reads (it leaves its loop when cleared).
struct ReceiverShare {
    ReceiverSlot slot;
    std::atomic<bool> GpsRunning{false};
};

// The block as the slot keeps it: characters of code 32 or less removed from both ends.
std::string_view trimReceiverBlock(std::string_view block);

// True when the block holds, anywhere, an RMC, GGA, GNS, GSA or VTG sentence of any talker
// ("$GPRMC,", "$GNGGA,", "$BDGSA,", ...).
bool holdsPositionSentence(std::string_view block);

}  // namespace sectavel
