#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "input/SerialPortIo.h"
#include "platform/Clock.h"
#include "platform/Sources.h"

namespace sectavel {

// What happened at one of the reader's pauses.
enum class PauseOutcome {
    Slept,    // the pause passed as asked
    Resumed,  // the reader stood paused (STOP) and has been resumed (START)
    Stop,     // the reader is asked to leave: the block ends with what it holds
};

// Called at every pause of the block reader with the pause in milliseconds. The receiver thread
// puts its pause points here; without one the reader sleeps on its clock.
using PausePoint = std::function<PauseOutcome(unsigned ms)>;

// Told on the receiver thread when a search for the receiver's rate has ended.
using LineSpeedListener = std::function<void(const LineSpeedNews&)>;

// The COM port number of a port name "comN:", N a whole number from 0 to 255 (leading zeros and
// a "+" as the port box allows them). Nothing for any other text.
std::optional<unsigned> comPortNumber(std::string_view portName);

// The serial link: opens the port on which the NMEA receiver talks, sets it up, reads its text
// in blocks and closes it. At most one port is open at a time. Open, setup and close run on the
// window thread; blocks are read on the receiver thread, and the window thread changes the port
// only while the receiver stands paused.
//
// How the reader waits. It reads at most 80 bytes at a time, with reads that return at once.
// When a read brings nothing, a port that can wait (a terminal device) is slept on until bytes
// arrive, the port hangs up, the receiver thread signals a pause or stop request, or what is left
// of the silence or of the gathering bound below has passed: a quiet port costs one wake-up per
// block, not one every 10 ms. Once a block has its first byte (read, or carried over from the
// last cut), a port that keeps the bytes queued (a terminal device: canSleepThroughBytes) is slept
// through to the gathering bound, woken only by a hang-up or a request of the receiver thread, and
// what it queued meanwhile is then read in one go: a 1 Hz receiver wakes the reader about once a
// second, not at every piece of its burst, nor at the first byte of a burst whose start the last
// cut carried over. Past
// the bound (a block with no line end yet), and on a port that cannot sleep through, the reader
// pauses 10 ms after each read that brought bytes, taking a burst in pieces of about 10 ms of
// line time. A port that cannot wait (the scripted ports of the tests) is polled: a read, then a
// 10 ms pause, over and over. Either way, the pause points of the receiver thread come before
// every pause and every wait.
//
// The block rule. A block ends
//  - after 1000 ms without new bytes (a receiver that sends nothing gives an empty block each
//    second),
//  - once it has been gathering for 1000 ms since its first byte: it is cut after the last
//    complete line, and the bytes after the cut begin the next block. A 1 Hz receiver at
//    4800-9600 baud is silent for less than a second between its bursts, so the silence alone
//    would never end a block on such a stream.
//  - at 4096 bytes, cut after the last complete line (or at 4096 when there is none),
//  - at once when a read fails, the port has vanished (a hang-up or failure the wait reports, or
//    a port whose settings can no longer be read when polling) or was closed, or the reader is
//    asked to stop.
// Nothing is dropped or added: the blocks, one after the other, hold the bytes as received. Time
// is measured on the 32-bit millisecond tick, so that the counter's wrap-around does no harm, and
// the time the reader stood paused does not count: after STOP and START a block being gathered
// goes on with the bytes that arrive then.
//
// The receiver's rate. Receivers ship at 4800 to 115200 baud, and a UART at another rate than the
// receiver's hears only framing garbage. SetupCOMPort sets the rate the user fixed for the port
// (SerialPortIo::fixedLineSpeed), else the one found on this port last, else 9600; without a fixed
// rate the receiver thread then looks for the receiver's own (FindLineSpeed) before its first
// block: it listens at each of kReceiverLineSpeeds in turn, starting at the one set, for at most
// kListenMs, until kSentencesHeard sentences of any talker whose checksum holds have come. The
// first rate that hears them stays set, is remembered for the next open of the port, and the bytes
// heard at it begin the first block, which is handed on when it would have been without the
// search: a receiver at the first rate tried (and a pseudo-terminal or a USB CDC receiver, which
// take bytes at any rate) costs nothing. Where no rate hears that many, the port goes back to the
// rate that heard the most sentences, else to the first one, and reading carries on as ever (the
// receiver may be warming up). A pause or stop request of the receiver thread ends a search at once.
class SerialLink : public SerialDevice {
public:
    static constexpr std::size_t kChunkBytes = 80;
    static constexpr unsigned kPollPauseMs = 10;
    static constexpr std::uint32_t kSilenceMs = 1000;
    static constexpr std::uint32_t kGatherMs = 1000;
    static constexpr std::size_t kMaxBlockBytes = 4096;
    static constexpr std::size_t kQueueBytes = 2048;
    static constexpr std::uint32_t kListenMs = 2000;  // a 1 Hz receiver sends two bursts meanwhile
    static constexpr int kSentencesHeard = 2;
    // A port that has gone is opened again this often until it is back.
    static constexpr unsigned kReopenMs = 3000;

    SerialLink(SerialPortIo& port, Clock& clock);

    // False for a name that is not "comN:", a port with no device behind it, or one in use. A
    // port left open is closed first.
    bool OpenCOMPort(const std::string& portName) override;
    // Queue sizes, 8N1 raw at the first rate (the fixed one, the one found last on this port, else
    // 9600), reads that return at once, DTR then RTS raised, both queues purged. True only when
    // the queue sizes, the line settings and the timeouts were taken; DTR, RTS and the purge run
    // in any case (on an open port). Without a fixed rate, the receiver's rate is then to be found.
    bool SetupCOMPort() override;
    // Purges and closes an open port; nothing when none is open.
    void CloseCOMPort() override;
    // The device of the last OpenCOMPort refused this user (the port's own account of it).
    std::optional<PortAccessDenied> OpenDenied() const override { return denied_; }

    // The next block (possibly empty), under the rule above.
    std::string ReadCOMBlock();
    std::string ReadCOMBlock(const PausePoint& pause);

    // Receiver thread: the port set up last still waits for its rate to be found.
    bool lineSpeedToFind() const { return toFind_; }
    // Receiver thread: looks for the receiver's rate as told above, with the receiver thread's
    // pause points at every pause and wait. Stop when a stop request ended it (the rate is then
    // still to be found), else Slept; a pause in the middle of it starts it again from the first
    // rate once resumed, on the port set up meanwhile.
    PauseOutcome FindLineSpeed(const PausePoint& pause);

    // Any thread: the rate the port is set to now.
    unsigned lineSpeed() const { return lineSpeed_.load(); }
    // Window thread: the outcome of the last search, once.
    std::optional<LineSpeedNews> TakeLineSpeedNews() override;
    // The same as FindLineSpeed, pausing on the link's clock (the tests' way).
    PauseOutcome FindLineSpeed();
    // Called on the receiver thread at the end of each search (before the news can be taken).
    void setLineSpeedListener(LineSpeedListener listener) { listener_ = std::move(listener); }

    bool isOpen() const { return port_.isOpen(); }

    // Receiver thread: the port has gone since it was opened (a hang-up, a failed read, a device
    // that vanished): a receiver pulled out, a Bluetooth link lost. Cleared by an open.
    bool portGone() const { return gone_.load(); }
    // Receiver thread, while it runs (the window thread leaves the port alone then): closes the
    // port that has gone and opens the same COM port again, set up as at START (its device asked
    // for afresh: a receiver plugged back in on the same path). True once it is back; a rate not
    // fixed is looked for again before the next block.
    bool ReopenCOMPort();

    // Any thread: ends at once a wait of the reader for bytes, so that it meets its pause point
    // (the receiver thread's pause, resume and stop requests call it).
    void wakeReader() { port_.wakeWaiter(); }

private:
    std::uint32_t tick() const { return static_cast<std::uint32_t>(clock_.tickMs()); }
    // What is left of the silence, or of the gathering bound while it can still cut the block.
    std::uint32_t waitLimit(std::uint32_t lastData, bool gathering, std::uint32_t firstByte) const;
    // Reads what the port holds onto `text`, up to the block's size; false when a read failed.
    bool drain(std::string& text, char* chunk, std::uint32_t& lastData);

    enum class Heard { Enough, Short, Gone, Stop, Resumed };
    struct Listening;
    // Listens at the rate set for kListenMs or until kSentencesHeard sentences have come.
    Heard listen(const PausePoint& pause, Listening& heard);
    bool setSpeed(unsigned baud);
    void endSearch(unsigned baud, bool heard);

    SerialPortIo& port_;
    Clock& clock_;
    std::string carry_;  // the bytes after the last cut: the start of the next block
    std::optional<std::uint32_t> carryFirstByte_;  // when the carried bytes began, if the search heard them
    std::optional<PortAccessDenied> denied_;
    std::atomic<bool> gone_{false};

    unsigned portNumber_ = 0;                  // of the last OpenCOMPort
    std::atomic<bool> toFind_{false};          // set at setup, ended by the search (receiver thread)
    unsigned firstSpeed_ = kFirstLineSpeed;    // where the search begins
    std::atomic<unsigned> lineSpeed_{kFirstLineSpeed};
    LineSpeedListener listener_;
    mutable std::mutex newsMutex_;             // the two below
    std::map<unsigned, unsigned> found_;       // port number: the rate found on it last
    std::optional<LineSpeedNews> news_;
};

// Sentences in `text` whose checksum holds, any talker: from the last "$" of each line to its
// line end; a line not yet ended is not counted.
int checkedSentences(std::string_view text);

// Where a block that has gathered long enough, or grown too big, is cut: just after its last
// line end (LF; CR when the text has no LF). npos when it holds no line end.
std::size_t blockCutPoint(std::string_view text);

}  // namespace sectavel
