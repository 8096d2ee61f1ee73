#pragma once

#include <cstddef>
#include <optional>

#include "platform/Sources.h"

namespace sectavel {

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
    // Otherwise sets 9600 baud, 8 data bits, no parity, 1 stop bit, raw bytes (no echo, no line
    // editing, no translation), writes them back and returns whether the port took them.
    virtual bool setLineSettings() = 0;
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
    virtual bool present() = 0;

    virtual void close() = 0;  // nothing when not open
};

}  // namespace sectavel
