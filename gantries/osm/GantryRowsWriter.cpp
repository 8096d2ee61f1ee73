#include "gantries/osm/GantryRowsWriter.h"

#include <string>
#include <utility>

#include "settings/PositionRows.h"
#include "settings/SettingsKeys.h"

namespace sectavel::osm {

SettingsUpdate putGantryRows(SettingsFile& ini, const std::vector<GantryRow>& rows) {
    const std::string section = settings::positions::kSection;
    SettingsUpdate update;
    std::vector<std::pair<std::string, std::string>> current, wanted;
    bool userRowAfterImported = false;
    ini.forEachEntry(section, [&](std::string_view key, std::string_view value) {
        if (isImportedRowKey(key)) {
            current.emplace_back(key, value);
        } else {
            ++update.kept;
            userRowAfterImported = userRowAfterImported || !current.empty();
        }
    });
    update.removed = current.size();
    wanted.reserve(rows.size());
    for (const GantryRow& row : rows) wanted.emplace_back(row.key(), row.text());
    update.added = rows.size();
    // The file already ends its section with exactly these rows.
    if (wanted == current && !userRowAfterImported) return update;
    ini.replaceEntries(section, [](std::string_view key) { return isImportedRowKey(key); }, wanted);
    update.written = true;
    return update;
}

SettingsUpdate writeGantryRows(const std::filesystem::path& settingsFile, const std::vector<GantryRow>& rows) {
    SettingsFile ini = SettingsFile::open(settingsFile);
    return putGantryRows(ini, rows);
}

}  // namespace sectavel::osm
