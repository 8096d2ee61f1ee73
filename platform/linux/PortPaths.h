#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sectavel {

// The entries of the port map as the program read them from the settings file (section
// "ports"), key and value, in file order: "7=/dev/ttyUSB0" maps COM port 7 to a USB adapter.
using PortEntries = std::vector<std::pair<std::string, std::string>>;

// Reads the port map afresh; the serial port asks at each open, so an edit of the map takes
// effect at the next START.
using PortEntriesSource = std::function<PortEntries()>;

// The device behind COM port number `port` (0..255): the value of the first entry whose key is
// the number written plainly ("7", whatever zeros the port box held), else /dev/ttyS{N-1}
// (COM1 = /dev/ttyS0; port 0 has no such device and needs an entry). An empty value counts as no
// entry. A value that is not an absolute path maps to nothing, as does a number out of range: no
// other text ever reaches a device path.
std::optional<std::filesystem::path> devicePathForPort(unsigned port, const PortEntries& ports);

// The rate the user fixed for COM port number `port`: the entry "N.baud" ("7.baud=38400"), its
// value one of the receiver rates (kReceiverLineSpeeds). Nothing without such an entry, or when its
// value is not one of those rates: the link then finds the receiver's rate by itself.
std::optional<unsigned> fixedSpeedForPort(unsigned port, const PortEntries& ports);

}  // namespace sectavel
