#include "program/ProgramSettings.h"

#include <exception>
#include <string>
#include <utility>

#include "common/TrimText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel {
PortEntries readPortEntries(const std::filesystem::path& settingsFile) {
    try {
        return SettingsFile::open(settingsFile).entries(settings::ports::kSection);
    } catch (const std::exception&) {
        return {};  // no map: every port is /dev/ttyS{N-1}
    }
}

GpsdAddress readGpsdAddress(const std::filesystem::path& settingsFile) {
    namespace keys = settings::gpsd;
    GpsdAddress address{keys::kHostDefault, keys::kPortDefault};
    try {
        const SettingsFile ini = SettingsFile::open(settingsFile);
        const std::string host(trimWhiteSpace(ini.readString(keys::kSection, keys::kHost, keys::kHostDefault)));
        const std::string port(trimWhiteSpace(ini.readString(keys::kSection, keys::kPort, keys::kPortDefault)));
        if (!host.empty()) address.host = host;
        if (!port.empty()) address.port = port;
    } catch (const std::exception&) {
        // settings that cannot be read leave the defaults
    }
    return address;
}

bool readRecordNmea(const std::filesystem::path& settingsFile) {
    namespace keys = settings::record;
    try {
        const SettingsFile ini = SettingsFile::open(settingsFile);
        return trimWhiteSpace(ini.readString(keys::kSection, keys::kNmea, keys::kNmeaDefault ? "1" : "0")) == "1";
    } catch (const std::exception&) {
        return keys::kNmeaDefault;
    }
}

PortEntriesSource portEntriesFrom(std::filesystem::path settingsFile) {
    return [file = std::move(settingsFile)] { return readPortEntries(file); };
}

GpsdAddressSource gpsdAddressFrom(std::filesystem::path settingsFile) {
    return [file = std::move(settingsFile)] { return readGpsdAddress(file); };
}

std::function<bool()> recordNmeaFrom(std::filesystem::path settingsFile) {
    return [file = std::move(settingsFile)] { return readRecordNmea(file); };
}

}  // namespace sectavel
