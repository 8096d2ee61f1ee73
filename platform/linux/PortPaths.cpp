#include "platform/linux/PortPaths.h"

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

}  // namespace sectavel
