#include "input/SerialLink.h"

#include <algorithm>
#include <array>
#include <exception>

#include "common/NumberText.h"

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
        if (!port_.setLineSettings()) ok = false;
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

std::string SerialLink::ReadCOMBlock() {
    return ReadCOMBlock([this](unsigned ms) {
        if (ms > 0) clock_.sleepMs(ms);
        return PauseOutcome::Slept;
    });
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
    const bool waits = port_.canWait();
    const bool sleepsThrough = waits && port_.canSleepThroughBytes();
    bool promised = false;  // the last wait said bytes were there
    try {
        std::array<char, kChunkBytes> chunk{};
        while (waits ? port_.isOpen() : port_.present()) {
            // The gathering bound: the bytes after the last line end begin the next block.
            if (gathering && static_cast<std::uint32_t>(tick() - firstByte) >= kGatherMs) {
                const std::size_t cut = blockCutPoint(text);
                if (cut != std::string::npos) {
                    carry_.assign(text, cut);
                    text.resize(cut);
                    break;
                }
            }

            const std::size_t room = std::min(chunk.size(), kMaxBlockBytes - text.size());
            const long got = port_.read(chunk.data(), room);
            if (got < 0) break;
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
                    if (woke == PortWait::Gone) break;
                    if (!drain(text, chunk.data(), lastData)) break;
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
                    if (woke == PortWait::Gone) break;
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
