#pragma once

// A serial port that passes everything on to a real one and tells the test what the block reader
// did with it: how many reads it made and bytes it took, how each of its waits for bytes (or sleeps
// through them) ended, and whether one is in progress (so that a test can act while the reader
// sleeps).

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "input/SerialPortIo.h"

namespace sectavel::testing {

class WatchedPort : public SerialPortIo {
public:
    explicit WatchedPort(SerialPortIo& inner) : inner_(inner) {}

    bool open(unsigned port) override {
        const bool opened = inner_.open(port);
        ++(opened ? opens : failedOpens);
        return opened;
    }
    bool isOpen() const override { return inner_.isOpen(); }
    bool setQueueSizes(std::size_t input, std::size_t output) override { return inner_.setQueueSizes(input, output); }
    bool setLineSettings(unsigned baud) override {
        ++speedsSet;
        return inner_.setLineSettings(baud);
    }
    std::optional<unsigned> fixedLineSpeed() const override { return inner_.fixedLineSpeed(); }
    bool setReadTimeouts() override { return inner_.setReadTimeouts(); }
    void raiseDtr() override { inner_.raiseDtr(); }
    void raiseRts() override { inner_.raiseRts(); }
    void purge() override { inner_.purge(); }
    long read(char* buffer, std::size_t size) override {
        ++reads;
        const long n = inner_.read(buffer, size);
        if (n > 0) bytesRead += n;
        return n;
    }
    bool present() override { return inner_.present(); }
    bool canWait() const override { return inner_.canWait(); }
    PortWait waitForBytes(unsigned timeoutMs) override {
        waiting = true;
        const PortWait ended = inner_.waitForBytes(timeoutMs);
        waiting = false;
        const std::lock_guard lock(mutex_);
        ends_.push_back(ended);
        return ended;
    }
    bool canSleepThroughBytes() const override { return inner_.canSleepThroughBytes(); }
    PortWait sleepThroughBytes(unsigned timeoutMs) override {
        waiting = true;
        const PortWait ended = inner_.sleepThroughBytes(timeoutMs);
        waiting = false;
        const std::lock_guard lock(mutex_);
        ends_.push_back(ended);
        return ended;
    }
    void wakeWaiter() override { inner_.wakeWaiter(); }
    void close() override { inner_.close(); }

    // How the waits ended, oldest first.
    std::vector<PortWait> waitEnds() const {
        const std::lock_guard lock(mutex_);
        return ends_;
    }
    void forget() {
        const std::lock_guard lock(mutex_);
        ends_.clear();
        reads = 0;
        speedsSet = 0;
        bytesRead = 0;
    }

    std::atomic<int> opens{0}, failedOpens{0};  // opens of the device that succeeded, and failed
    std::atomic<int> reads{0};
    std::atomic<int> speedsSet{0};  // line settings written (the setup's, and each change of rate)
    std::atomic<long> bytesRead{0};
    std::atomic<bool> waiting{false};

private:
    SerialPortIo& inner_;
    mutable std::mutex mutex_;
    std::vector<PortWait> ends_;
};

}  // namespace sectavel::testing
