#include "settings/PositionRows.h"

#include <exception>

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel {

std::vector<std::string> readPositionRows(const std::filesystem::path& settingsFile) {
    std::vector<std::string> rows;
    try {
        const SettingsFile file = SettingsFile::open(settingsFile);
        for (auto& [key, value] : file.entries(settings::positions::kSection)) rows.push_back(std::move(value));
    } catch (const std::exception&) {
        // rows read before the failure are kept
    }
    return rows;
}

}  // namespace sectavel
