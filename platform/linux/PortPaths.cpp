#include "platform/linux/PortPaths.h"

#include <string>

#include "settings/SettingsFile.h"

namespace sectavel {

std::optional<std::filesystem::path> devicePathForPort(unsigned port, const std::filesystem::path& settingsFile) {
    if (port < 1 || port > 255) return std::nullopt;
    const std::string key = std::to_string(port);
    const SettingsFile ini = SettingsFile::open(settingsFile);
    if (ini.hasKey(kPortsSection, key)) {
        const std::filesystem::path mapped(ini.readString(kPortsSection, key, ""));
        if (mapped.empty()) return "/dev/ttyS" + std::to_string(port - 1);  // an empty entry maps nothing
        if (!mapped.is_absolute()) return std::nullopt;
        return mapped;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace sectavel
