#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace sectavel::sim {

// A pseudo-terminal standing in for a serial receiver: the program under test opens the slave
// side by its path, the simulator writes to the master side. The slave is set raw (no echo, no
// translation) and kept open here, so that the terminal survives the program closing and
// reopening it. The master side does not block: bytes that find the program's buffer full are
// lost, as on a real line nobody reads.
class Pty {
public:
    Pty();  // throws std::system_error when no pseudo-terminal can be had
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Closes the master side: the slave hangs up, as a receiver pulled out.
    void hangUp();
    // Discards what the program wrote to the port (a receiver ignores it).
    void drainInput();
    // Waits until the program has read every byte written to it, or `bound` has passed; true when
    // nothing is left queued. Closing the master drops what the slave still queues, so a receiver
    // that ends waits here first, or the program never sees its last cycle.
    bool waitUntilTaken(std::chrono::steady_clock::duration bound) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// What a paced write did.
struct WriteResult {
    std::size_t written = 0;
    std::size_t dropped = 0;  // found the buffer full
    bool failed = false;      // the terminal is gone
};

// Writes bytes to fd at the pace of a serial line at `baud` (10 bits a byte: start, 8 data,
// stop), starting at `start`, in pieces of about 10 ms of line time; returns when the last byte
// is due. The pace follows the clock from `start`, so a late wake-up does not slow the line.
WriteResult writePaced(int fd, std::string_view bytes, unsigned baud, std::chrono::steady_clock::time_point start);

// The time the line needs for `bytes` bytes at `baud`.
std::chrono::steady_clock::duration lineTime(std::size_t bytes, unsigned baud);

}  // namespace sectavel::sim
