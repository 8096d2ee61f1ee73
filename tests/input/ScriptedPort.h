#pragma once

// A serial port whose bytes arrive at set times of a simulated clock, for exact tests of the
// block rule. Times are milliseconds from the moment the script was made.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "input/SerialPortIo.h"
#include "platform/testing/SimClock.h"

namespace sectavel::testing {

struct Arrival {
    std::uint64_t atMs;
    std::string bytes;
};

class ScriptedPort : public SerialPortIo {
public:
    ScriptedPort(SimClock& clock, std::vector<Arrival> arrivals) : clock_(clock), base_(clock.tickMs()) {
        for (auto& a : arrivals) pending_.push_back(std::move(a));
    }

    bool open(unsigned port) override {
        calls.push_back("open " + std::to_string(port));
        open_ = openSucceeds;
        return open_;
    }
    bool isOpen() const override { return open_; }
    bool setQueueSizes(std::size_t in, std::size_t out) override {
        calls.push_back("queues " + std::to_string(in) + " " + std::to_string(out));
        return queuesTaken;
    }
    bool setLineSettings() override {
        calls.push_back("line");
        return lineTaken;
    }
    bool setReadTimeouts() override {
        calls.push_back("timeouts");
        return timeoutsTaken;
    }
    void raiseDtr() override { calls.push_back("dtr"); }
    void raiseRts() override { calls.push_back("rts"); }
    void purge() override { calls.push_back("purge"); }
    void close() override {
        calls.push_back("close");
        open_ = false;
    }

    long read(char* buffer, std::size_t size) override {
        ++reads;
        if (failReadAtMs && now() >= *failReadAtMs) return -1;
        while (!pending_.empty() && pending_.front().atMs <= now()) {
            arrived_ += pending_.front().bytes;
            pending_.pop_front();
        }
        const std::size_t n = std::min(size, arrived_.size());
        arrived_.copy(buffer, n);
        arrived_.erase(0, n);
        return static_cast<long>(n);
    }
    bool present() override { return open_ && !(vanishAtMs && now() >= *vanishAtMs); }

    std::uint64_t now() const { return clock_.tickMs() - base_; }

    bool openSucceeds = true, queuesTaken = true, lineTaken = true, timeoutsTaken = true;
    std::optional<std::uint64_t> failReadAtMs, vanishAtMs;
    std::vector<std::string> calls;
    int reads = 0;

private:
    SimClock& clock_;
    std::uint64_t base_;
    std::deque<Arrival> pending_;
    std::string arrived_;
    bool open_ = true;
};

}  // namespace sectavel::testing
