#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "input/SerialPortIo.h"
#include "platform/linux/PortPaths.h"

namespace sectavel {

// A serial port on a Linux terminal device (a UART, a USB serial adapter, a Bluetooth RFCOMM
// port, a pseudo-terminal). The COM port number maps to a device through the port map
// (platform/linux/PortPaths.h), asked for afresh at each open.
//
// Open: read and write, no controlling terminal, non-blocking; the port must be a terminal, and
// is held without sharing: an advisory lock (flock) that other careful programs honour, and
// TIOCEXCL against any further open. Line settings: the rate asked for (the link looks for the
// receiver's own, or takes the one fixed by an entry "N.baud" of the port map), 8N1, raw (cfmakeraw: no echo, no
// line editing, no translation), receiver on, modem status lines ignored; flow control and
// special characters otherwise as the port reports them. Read timeouts: VMIN 0, VTIME 0, so a
// read returns at once. The reader sleeps in poll() on the port together with an eventfd that
// wakeWaiter() signals. While a burst comes in it sleeps in poll() on the port asking for no
// event (the terminal keeps the bytes queued, up to its 4 KiB buffer, and wakes it only for a
// hang-up or an error) together with the eventfd. A hung-up port (an adapter pulled out, a Bluetooth link lost, the far
// side of a pseudo-terminal closed) is reported by poll() (POLLHUP, POLLERR) and no longer lets
// its settings be read: present() is false. (A pseudo-terminal reports POLLHUP on this side only
// once its master side has been closed; the simulator and the tests hold it open while they
// write.)
class TermiosPort : public SerialPortIo {
public:
    explicit TermiosPort(PortEntriesSource ports);
    ~TermiosPort() override;
    TermiosPort(const TermiosPort&) = delete;
    TermiosPort& operator=(const TermiosPort&) = delete;

    bool open(unsigned port) override;
    bool isOpen() const override { return fd_ >= 0; }
    // After an open refused for lack of permission (EACCES, EPERM): the device, the group whose
    // members may open it (groupThatMayOpen; empty when none may) and the system's message.
    std::optional<PortAccessDenied> openDenied() const override { return denied_; }
    bool setQueueSizes(std::size_t input, std::size_t output) override;
    bool setLineSettings(unsigned baud) override;
    // The port map's entry "N.baud" for the port opened last (fixedSpeedForPort).
    std::optional<unsigned> fixedLineSpeed() const override { return fixedSpeed_; }
    bool setReadTimeouts() override;
    void raiseDtr() override;
    void raiseRts() override;
    void purge() override;
    long read(char* buffer, std::size_t size) override;
    bool present() override;
    bool canWait() const override { return wakeFd_ >= 0; }
    PortWait waitForBytes(unsigned timeoutMs) override;
    bool canSleepThroughBytes() const override { return wakeFd_ >= 0; }
    PortWait sleepThroughBytes(unsigned timeoutMs) override;
    void wakeWaiter() override;
    void close() override;

    // The device opened last (empty when none is open).
    const std::filesystem::path& device() const { return device_; }

    // Opens a device by path with the same rules as open(); used by open() once the number is
    // mapped.
    bool openDevice(const std::filesystem::path& device);

private:
    // poll() on the port for `events` and on the eventfd.
    PortWait sleepOnPort(short events, unsigned timeoutMs);

    PortEntriesSource ports_;
    std::filesystem::path device_;
    int fd_ = -1;
    int wakeFd_ = -1;  // the eventfd of wakeWaiter(), for the object's life (-1: cannot wait)
    std::optional<PortAccessDenied> denied_;
    std::optional<unsigned> fixedSpeed_;
};

// The group whose members may open a device of this mode (permission bits) and group: its name
// (groupName; the number when that is empty) when the group may read and write it. Empty when it
// may not, so that joining it would not help, and for root's own group (0), which no user should
// join: such a port is closed to ordinary users until an administrator opens it.
std::string groupThatMayOpen(unsigned mode, unsigned gid, const std::string& groupName);

// The same for a device on this system; empty also when the device cannot be examined.
std::string groupThatMayOpen(const std::filesystem::path& device);

}  // namespace sectavel
