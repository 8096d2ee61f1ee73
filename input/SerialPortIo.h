#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/Sources.h"

namespace sectavel {

// The rates NMEA receivers ship at, in the order the link tries them when it looks for the
// receiver's own: 9600 first (the rate the port has always been opened at, so nothing changes for
// a receiver there, nor for a pseudo-terminal or a USB CDC receiver, which take bytes at any
// rate), then the other common ones.
inline constexpr std::array<unsigned, 6> kReceiverLineSpeeds{9600, 4800, 38400, 115200, 19200, 57600};
inline constexpr unsigned kFirstLineSpeed = kReceiverLineSpeeds.front();

// How a wait for bytes on a port ended.
enum class PortWait {
    Readable,  // bytes can be read
    TimedOut,  // the time given passed (or the wait was interrupted): look again
    Woken,     // wakeWaiter() was called: the reader has a request to see to
    Gone,      // the port hung up, failed or is not open: the block ends
};

// The raw operations of one serial port, as the serial link uses them. The Linux implementation
// works on a terminal device (platform/linux/TermiosPort); tests put scripted ports in its place.
// None of these throws on a failure of the device; each reports it in its result.
class SerialPortIo {
public:
    virtual ~SerialPortIo() = default;

    // Opens the device of COM port number `port` (0..255) for reading and writing, without
    // sharing. False when there is no device behind the number or it is in use.
    virtual bool open(unsigned port) = 0;
    virtual bool isOpen() const = 0;
    // Set when the last open failed because the user may not open the device.
    virtual std::optional<PortAccessDenied> openDenied() const { return std::nullopt; }

    // The driver's input and output queue sizes; false when refused.
    virtual bool setQueueSizes(std::size_t input, std::size_t output) = 0;
    // Reads the line settings; when they cannot be read, writes nothing and returns false.
    // Otherwise sets `baud` (one of the usual receiver rates: 4800 to 115200), 8 data bits, no
    // parity, 1 stop bit, raw bytes (no echo, no line editing, no translation), writes them back
    // and returns whether the port took them. Called again to change the rate on an open port.
    virtual bool setLineSettings(unsigned baud) = 0;
    // The rate the user fixed for this port (settings.ini), asked after each open: the link then
    // sets it and does not look for the receiver's own. Nothing when the rate is to be found.
    virtual std::optional<unsigned> fixedLineSpeed() const { return std::nullopt; }
    // Reads that return at once with whatever has arrived, possibly nothing; false when refused.
    virtual bool setReadTimeouts() = 0;
    virtual void raiseDtr() = 0;
    virtual void raiseRts() = 0;
    // Drops what is queued in both directions.
    virtual void purge() = 0;

    // Reads up to `size` bytes without waiting: the count read (0 when nothing has arrived), or
    // -1 when the read failed.
    virtual long read(char* buffer, std::size_t size) = 0;
    // The port's settings can still be read: false once the device has vanished or was closed.
    // Asked before every poll by a reader that cannot wait.
    virtual bool present() = 0;

    // A port that can sleep until bytes arrive says so here; the block reader then waits on it
    // instead of polling it every 10 ms. A port that cannot (the default) is polled.
    virtual bool canWait() const { return false; }
    // Sleeps until bytes can be read, the port hangs up or fails, wakeWaiter() is called, or
    // `timeoutMs` have passed, whichever comes first. Only for a port that canWait().
    virtual PortWait waitForBytes(unsigned timeoutMs) {
        (void)timeoutMs;
        return PortWait::TimedOut;
    }
    // Any thread: ends the wait in progress with Woken; when none is in progress, the next wait
    // ends so at once. Nothing on a port that cannot wait.
    virtual void wakeWaiter() {}

    // A port whose driver keeps the bytes of a burst queued while the reader sleeps says so here;
    // the block reader then sleeps through a burst and takes it whole, instead of waking for each
    // piece of it. Such a port can also wait (canWait()).
    virtual bool canSleepThroughBytes() const { return false; }
    // Sleeps `timeoutMs` while bytes come in and stay queued: bytes arriving do not end it (TimedOut
    // when the time has passed); the port hanging up or failing does (Gone), and so does
    // wakeWaiter() (Woken), as for waitForBytes(). Only for a port that canSleepThroughBytes().
    virtual PortWait sleepThroughBytes(unsigned timeoutMs) {
        (void)timeoutMs;
        return PortWait::TimedOut;
    }

    virtual void close() = 0;  // nothing when not open
};

}  // namespace sectavel
