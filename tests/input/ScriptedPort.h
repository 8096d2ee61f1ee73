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
    bool setLineSettings(unsigned baud) override {
        calls.push_back("line");
        if (!lineTaken) return false;
        speeds.push_back(baud);
        return true;
    }
    std::optional<unsigned> fixedLineSpeed() const override { return fixedSpeed; }
    bool setReadTimeouts() override {
        calls.push_back("timeouts");
        return timeoutsTaken;
    }
    void raiseDtr() override { calls.push_back("dtr"); }
    void raiseRts() override { calls.push_back("rts"); }
    void purge() override {
        calls.push_back("purge");
        if (speaksAt) {  // a receiver at its own rate: what the UART queued is dropped, as on a real port
            arrive();
            arrived_.clear();
        }
    }
    void close() override {
        calls.push_back("close");
        open_ = false;
    }

    long read(char* buffer, std::size_t size) override {
        ++reads;
        if (failReadAtMs && now() >= *failReadAtMs) return -1;
        arrive();
        const std::size_t n = std::min(size, arrived_.size());
        arrived_.copy(buffer, n);
        arrived_.erase(0, n);
        return static_cast<long>(n);
    }
    bool present() override { return open_ && !(vanishAtMs && now() >= *vanishAtMs); }

    std::uint64_t now() const { return clock_.tickMs() - base_; }

    // The rate the receiver talks at: bytes due while the line is set to another rate arrive as
    // framing garbage (no "$", no sentence). Nothing: every byte arrives at any rate.
    std::optional<unsigned> speaksAt;
    std::optional<unsigned> fixedSpeed;  // the rate the user fixed for the port
    std::vector<unsigned> speeds;        // the rates set, in order

    bool openSucceeds = true, queuesTaken = true, lineTaken = true, timeoutsTaken = true;
    std::optional<std::uint64_t> failReadAtMs, vanishAtMs;
    std::vector<std::string> calls;
    int reads = 0;

private:
    void arrive() {
        while (!pending_.empty() && pending_.front().atMs <= now()) {
            std::string bytes = std::move(pending_.front().bytes);
            pending_.pop_front();
            if (speaksAt && (speeds.empty() || speeds.back() != *speaksAt))
                for (char& c : bytes) c = static_cast<char>(c ^ 0xA5);
            arrived_ += bytes;
        }
    }

    SimClock& clock_;
    std::uint64_t base_;
    std::deque<Arrival> pending_;
    std::string arrived_;
    bool open_ = true;
};

}  // namespace sectavel::testing
