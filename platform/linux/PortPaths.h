#pragma once

#include <filesystem>
#include <optional>

namespace sectavel {

inline constexpr const char* kPortsSection = "ports";

// The device behind COM port number `port` (1..255): the value of key N in the optional section
// "ports" of the settings file (e.g. "7=/dev/ttyUSB0", "3=/dev/rfcomm0"), else /dev/ttyS{N-1}
// (COM1 = /dev/ttyS0). The key is the number written plainly ("7", whatever zeros the port box
// held); an empty value counts as no entry. A value that is not an absolute path maps to nothing,
// as does a number out of range: no other text ever reaches a device path.
std::optional<std::filesystem::path> devicePathForPort(unsigned port, const std::filesystem::path& settingsFile);

}  // namespace sectavel
