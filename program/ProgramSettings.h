#pragma once

#include <filesystem>
#include <functional>

#include "platform/linux/GpsdService.h"
#include "platform/linux/PortPaths.h"

namespace sectavel {

// What the Linux devices need of settings.ini, read by the program through the settings file and
// handed to them as plain values. A file that cannot be read gives no port entries and gpsd's
// default address.

// Section [ports]: every entry, in file order.
PortEntries readPortEntries(const std::filesystem::path& settingsFile);
// Section [gpsd]: host and port, each trimmed; a missing or blank one takes its default
// (localhost, 2947).
GpsdAddress readGpsdAddress(const std::filesystem::path& settingsFile);

// Section [record], key nmea: true only for "1" (blanks around it aside); 0, a missing key or any
// other value is false.
bool readRecordNmea(const std::filesystem::path& settingsFile);

// The same, read afresh at each call: the serial port asks at each open and gpsd at each connect,
// so an edit of the file takes effect at the next START.
PortEntriesSource portEntriesFrom(std::filesystem::path settingsFile);
GpsdAddressSource gpsdAddressFrom(std::filesystem::path settingsFile);
// Asked at each START.
std::function<bool()> recordNmeaFrom(std::filesystem::path settingsFile);

}  // namespace sectavel
