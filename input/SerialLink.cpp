#include "input/SerialLink.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "common/NumberText.h"
#include "input/NmeaParser.h"

namespace sectavel {
namespace {

constexpr unsigned kHighestPort = 255;

bool startsWithCom(std::string_view name) {
    if (name.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = static_cast<char>(name[i] | 0x20);  // ASCII letters only; digits fail below
        if (c != "com"[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<unsigned> comPortNumber(std::string_view portName) {
    if (!startsWithCom(portName) || portName.size() < 5 || portName.back() != ':') return std::nullopt;
    const std::string_view number = portName.substr(3, portName.size() - 4);
    if (!IsWholeNumberText(number)) return std::nullopt;
    const auto value = parseWholeNumber(number);
    if (!value || *value < 0 || static_cast<unsigned>(*value) > kHighestPort) return std::nullopt;
    return static_cast<unsigned>(*value);
}

namespace {

// Counts the sentences whose checksum holds on the lines of `text` that end after `scanned`, and
// moves `scanned` past the last line end.
int countCheckedLines(std::string_view text, std::size_t& scanned) {
    int count = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", scanned);
        if (end == std::string_view::npos) return count;
        const std::string_view line = text.substr(scanned, end - scanned);
        const std::size_t dollar = line.rfind('$');
        if (dollar != std::string_view::npos && checksumOK(line.substr(dollar))) ++count;
        scanned = end + 1;
    }
}

}  // namespace

int checkedSentences(std::string_view text) {
    std::size_t scanned = 0;
    return countCheckedLines(text, scanned);
}

std::size_t blockCutPoint(std::string_view text) {
    std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) end = text.rfind('\r');
    return end == std::string_view::npos ? std::string_view::npos : end + 1;
}

SerialLink::SerialLink(SerialPortIo& port, Clock& clock) : port_(port), clock_(clock) {}

bool SerialLink::OpenCOMPort(const std::string& portName) {
    denied_.reset();
    try {
        const auto number = comPortNumber(portName);
        if (!number) return false;
        if (port_.isOpen()) CloseCOMPort();
        portNumber_ = *number;
        gone_ = false;
        if (port_.open(*number)) return true;
        denied_ = port_.openDenied();
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool SerialLink::SetupCOMPort() {
    try {
        if (!port_.isOpen()) return false;
        bool ok = port_.setQueueSizes(kQueueBytes, kQueueBytes);
        const auto fixed = port_.fixedLineSpeed();
        unsigned first = kFirstLineSpeed;
        {
            const std::lock_guard lock(newsMutex_);
            news_.reset();  // of an earlier port
            if (const auto found = found_.find(portNumber_); found != found_.end()) first = found->second;
        }
        if (fixed) first = *fixed;
        firstSpeed_ = first;
        lineSpeed_ = first;
        toFind_ = !fixed;
        if (!port_.setLineSettings(first)) ok = false;
        if (!port_.setReadTimeouts()) ok = false;
        port_.raiseDtr();
        port_.raiseRts();
        port_.purge();
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

void SerialLink::CloseCOMPort() {
    try {
        if (!port_.isOpen()) return;
        port_.purge();
        port_.close();
    } catch (const std::exception&) {
        // the port is given up whatever happened
    }
}

bool SerialLink::ReopenCOMPort() {
    try {
        if (port_.isOpen()) port_.close();  // a port that has gone takes no purge
        carry_.clear();                     // the end of a line the old port cut off
        carryFirstByte_.reset();
        if (!port_.open(portNumber_)) return false;
        if (!SetupCOMPort()) {
            port_.close();
            return false;
        }
        gone_ = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string SerialLink::ReadCOMBlock() {
    return ReadCOMBlock([this](unsigned ms) {
        if (ms > 0) clock_.sleepMs(ms);
        return PauseOutcome::Slept;
    });
}

std::optional<LineSpeedNews> SerialLink::TakeLineSpeedNews() {
    const std::lock_guard lock(newsMutex_);
    std::optional<LineSpeedNews> news;
    news.swap(news_);
    return news;
}

PauseOutcome SerialLink::FindLineSpeed() {
    return FindLineSpeed([this](unsigned ms) {
        if (ms > 0) clock_.sleepMs(ms);
        return PauseOutcome::Slept;
    });
}

// What the search heard at one rate.
struct SerialLink::Listening {
    std::string text;         // the bytes, as they came
    std::size_t scanned = 0;  // lines before this were counted
    int sentences = 0;        // whose checksum holds
    std::optional<std::uint32_t> firstByte;
};

bool SerialLink::setSpeed(unsigned baud) {
    if (!port_.setLineSettings(baud)) return false;
    port_.purge();  // what came at the rate before is garbage at this one
    lineSpeed_ = baud;
    return true;
}

void SerialLink::endSearch(unsigned baud, bool heard) {
    toFind_ = false;
    const LineSpeedNews news{baud, heard};
    {
        const std::lock_guard lock(newsMutex_);
        if (heard) found_[portNumber_] = baud;
        news_ = news;
    }
    if (listener_) listener_(news);
}

SerialLink::Heard SerialLink::listen(const PausePoint& pause, Listening& heard) {
    const std::uint32_t start = tick();
    const bool waits = port_.canWait();
    bool promised = false;  // the last wait said bytes were there
    std::array<char, kChunkBytes> chunk{};
    for (;;) {
        if (!(waits ? port_.isOpen() : port_.present())) return Heard::Gone;
        const long got = port_.read(chunk.data(), chunk.size());
        if (got < 0) return Heard::Gone;
        if (got > 0) {
            if (!heard.firstByte) heard.firstByte = tick();
            heard.text.append(chunk.data(), static_cast<std::size_t>(got));
            heard.sentences += countCheckedLines(heard.text, heard.scanned);
            if (heard.sentences >= kSentencesHeard) return Heard::Enough;
            if (heard.text.size() > kMaxBlockBytes) {
                // Lines counted already are of no more use; a line that never ends is garbage.
                std::size_t drop = heard.scanned;
                if (heard.text.size() - drop > kMaxBlockBytes / 2) drop = heard.text.size() - kMaxBlockBytes / 2;
                heard.text.erase(0, drop);
                heard.scanned = heard.scanned > drop ? heard.scanned - drop : 0;
            }
        }
        const std::uint32_t spent = tick() - start;
        if (spent >= kListenMs) return Heard::Short;

        PauseOutcome outcome = PauseOutcome::Slept;
        if (!waits || got > 0 || promised) {
            promised = false;
            outcome = pause(kPollPauseMs);
        } else {
            outcome = pause(0);
            if (outcome == PauseOutcome::Slept) {
                const PortWait woke = port_.waitForBytes(kListenMs - spent);
                if (woke == PortWait::Gone) return Heard::Gone;
                promised = woke == PortWait::Readable;
            }
        }
        if (outcome == PauseOutcome::Stop) return Heard::Stop;
        if (outcome == PauseOutcome::Resumed) return Heard::Resumed;
    }
}

PauseOutcome SerialLink::FindLineSpeed(const PausePoint& pause) {
    try {
        while (toFind_) {
            std::vector<unsigned> order{firstSpeed_};
            for (const unsigned baud : kReceiverLineSpeeds)
                if (baud != firstSpeed_) order.push_back(baud);
            unsigned best = firstSpeed_;
            int bestSentences = 0;
            bool resumed = false;
            for (const unsigned baud : order) {
                if (baud != lineSpeed_ && !setSpeed(baud)) continue;
                Listening heard;
                switch (listen(pause, heard)) {
                case Heard::Enough:
                    carry_ += heard.text;  // the start of the first block
                    carryFirstByte_ = heard.firstByte;
                    endSearch(baud, true);
                    return PauseOutcome::Slept;
                case Heard::Short:
                    if (heard.sentences > bestSentences) {
                        best = baud;
                        bestSentences = heard.sentences;
                    }
                    break;
                case Heard::Gone:
                    gone_ = true;
                    toFind_ = false;  // the reader meets the port's end at once
                    return PauseOutcome::Slept;
                case Heard::Stop:
                    return PauseOutcome::Stop;
                case Heard::Resumed:
                    resumed = true;  // the port may have been set up afresh meanwhile
                    break;
                }
                if (resumed) break;
            }
            if (resumed) continue;
            if (best != lineSpeed_) (void)setSpeed(best);
            endSearch(lineSpeed_, bestSentences > 0);
        }
    } catch (...) {
        toFind_ = false;  // a failure leaves the rate as it stands
    }
    return PauseOutcome::Slept;
}

std::uint32_t SerialLink::waitLimit(std::uint32_t lastData, bool gathering, std::uint32_t firstByte) const {
    const std::uint32_t now = tick();
    const std::uint32_t quiet = now - lastData;
    std::uint32_t left = quiet < kSilenceMs ? kSilenceMs - quiet : 0;
    const std::uint32_t gathered = now - firstByte;
    if (gathering && gathered < kGatherMs) left = std::min(left, kGatherMs - gathered);
    return std::max<std::uint32_t>(left, 1);
}

bool SerialLink::drain(std::string& text, char* chunk, std::uint32_t& lastData) {
    while (text.size() < kMaxBlockBytes) {
        const long got = port_.read(chunk, std::min(kChunkBytes, kMaxBlockBytes - text.size()));
        if (got < 0) return false;
        if (got == 0) break;
        lastData = tick();
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

std::string SerialLink::ReadCOMBlock(const PausePoint& pause) {
    std::string text;
    text.swap(carry_);
    bool gathering = !text.empty();  // the block has its first byte
    std::uint32_t lastData = tick();
    std::uint32_t firstByte = lastData;
    if (carryFirstByte_ && gathering) firstByte = *carryFirstByte_;  // the search heard them then
    carryFirstByte_.reset();
    const bool waits = port_.canWait();
    const bool sleepsThrough = waits && port_.canSleepThroughBytes();
    bool promised = false;  // the last wait said bytes were there
    try {
        std::array<char, kChunkBytes> chunk{};
        for (;;) {
            if (!(waits ? port_.isOpen() : port_.present())) {
                gone_ = true;
                break;
            }
            // The gathering bound: the bytes after the last line end begin the next block.
            if (gathering && static_cast<std::uint32_t>(tick() - firstByte) >= kGatherMs) {
                const std::size_t cut = blockCutPoint(text);
                if (cut != std::string::npos) {
                    carry_.assign(text, cut);
                    text.resize(cut);
                    break;
                }
            }

            const std::size_t room = text.size() < kMaxBlockBytes ? std::min(chunk.size(), kMaxBlockBytes - text.size()) : 0;
            const long got = port_.read(chunk.data(), room);
            if (got < 0) {
                gone_ = true;
                break;
            }
            if (got > 0) {
                lastData = tick();
                if (!gathering) firstByte = lastData;
                gathering = true;
                text.append(chunk.data(), static_cast<std::size_t>(got));
            }

            if (text.size() >= kMaxBlockBytes) {
                const std::size_t cut = blockCutPoint(text);
                if (cut != std::string::npos) {
                    carry_.assign(text, cut);
                    text.resize(cut);
                }
                break;
            }
            if (static_cast<std::uint32_t>(tick() - lastData) >= kSilenceMs) break;

            const std::uint32_t beforePause = tick();
            PauseOutcome outcome = PauseOutcome::Slept;
            const std::uint32_t gathered = tick() - firstByte;
            if (sleepsThrough && gathering && gathered < kGatherMs) {
                // The block has its first byte (read now, or carried over from the last cut): sleep
                // through the burst to the gathering bound, then take what the port queued
                // meanwhile, so that the bound cuts after every byte that came. The bound comes
                // before the silence could end the block, so no byte's time is needed.
                promised = false;
                outcome = pause(0);
                if (outcome == PauseOutcome::Slept) {
                    const PortWait woke = port_.sleepThroughBytes(kGatherMs - gathered);
                    if (woke == PortWait::Gone || !drain(text, chunk.data(), lastData)) {
                        gone_ = true;
                        break;
                    }
                }
            } else if (!waits || got > 0 || promised) {
                // A burst is read in 10 ms steps; so is a port that said it had bytes and gave
                // none, which must not turn the wait into a spin.
                promised = false;
                outcome = pause(kPollPauseMs);
            } else {
                outcome = pause(0);  // the pause point, without sleeping
                if (outcome == PauseOutcome::Slept) {
                    const PortWait woke = port_.waitForBytes(waitLimit(lastData, gathering, firstByte));
                    if (woke == PortWait::Gone) {
                        gone_ = true;
                        break;
                    }
                    promised = woke == PortWait::Readable;
                }
            }
            if (outcome == PauseOutcome::Stop) break;
            if (outcome == PauseOutcome::Resumed) {
                // The time the reader stood paused is neither silence nor gathering.
                const std::uint32_t away = tick() - beforePause;
                lastData += away;
                firstByte += away;
            }
        }
    } catch (...) {
        // A failure inside the loop ends the block with what it holds.
    }
    return text;
}

}  // namespace sectavel
