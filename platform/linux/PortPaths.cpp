#include "platform/linux/PortPaths.h"

#include <algorithm>

#include "common/NumberText.h"
#include "common/TrimText.h"
#include "input/SerialPortIo.h"

namespace sectavel {
namespace {

constexpr unsigned kHighestPort = 255;

}  // namespace

std::optional<std::filesystem::path> devicePathForPort(unsigned port, const PortEntries& ports) {
    if (port > kHighestPort) return std::nullopt;
    const std::string key = std::to_string(port);
    std::optional<std::filesystem::path> fallback;
    if (port >= 1) fallback = "/dev/ttyS" + std::to_string(port - 1);
    for (const auto& [entryKey, value] : ports) {
        if (entryKey != key) continue;
        const std::filesystem::path mapped(value);
        if (mapped.empty()) return fallback;  // an empty entry maps nothing
        if (!mapped.is_absolute()) return std::nullopt;
        return mapped;
    }
    return fallback;
}

std::optional<unsigned> fixedSpeedForPort(unsigned port, const PortEntries& ports) {
    if (port > kHighestPort) return std::nullopt;
    const std::string key = std::to_string(port) + ".baud";
    for (const auto& [entryKey, value] : ports) {
        if (entryKey != key) continue;
        const std::string_view text = trimWhiteSpace(value);
        if (!IsWholeNumberText(text)) return std::nullopt;
        const auto baud = parseWholeNumber(text);
        if (!baud || std::find(kReceiverLineSpeeds.begin(), kReceiverLineSpeeds.end(), *baud) == kReceiverLineSpeeds.end())
            return std::nullopt;
        return static_cast<unsigned>(*baud);
    }
    return std::nullopt;
}

}  // namespace sectavel
