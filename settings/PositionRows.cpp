#include "settings/PositionRows.h"

#include <exception>

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel {

std::vector<std::string> readPositionRows(const std::filesystem::path& settingsFile) {
    std::vector<std::string> rows;
    try {
        const SettingsFile file = SettingsFile::open(settingsFile);
        file.forEachEntry(settings::positions::kSection,
                          [&rows](std::string_view, std::string_view value) { rows.emplace_back(value); });
    } catch (const std::exception&) {
        // rows read before the failure are kept
    }
    return rows;
}

bool isImportedRowKey(std::string_view key) {
    const std::string_view prefix = settings::positions::kImportedKeyPrefix;
    if (key.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

bool hasImportedPositionRows(const std::filesystem::path& settingsFile) {
    bool found = false;
    try {
        SettingsFile::open(settingsFile).forEachEntry(settings::positions::kSection,
                                                      [&found](std::string_view key, std::string_view) {
                                                          if (isImportedRowKey(key)) found = true;
                                                      });
    } catch (const std::exception&) {
    }
    return found;
}

}  // namespace sectavel
