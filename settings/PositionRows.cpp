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

}  // namespace sectavel
