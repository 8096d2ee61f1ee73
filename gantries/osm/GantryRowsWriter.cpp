#include "gantries/osm/GantryRowsWriter.h"

#include <set>
#include <string>
#include <utility>

#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel::osm {
namespace fs = std::filesystem;

namespace {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

SettingsUpdate writeGantryRows(const fs::path& settingsFile, const std::vector<GantryRow>& rows) {
    static const std::string kSection = settings::positions::kSection;
    SettingsFile ini = SettingsFile::open(settingsFile);
    const auto current = ini.entries(kSection);
    SettingsUpdate update;
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const auto& entry : current) {
        if (isImportedRowKey(entry.first)) {
            ++update.removed;
        } else {
            wanted.push_back(entry);
            ++update.kept;
        }
    }
    for (const GantryRow& row : rows) wanted.emplace_back(row.key(), row.text());
    update.added = rows.size();
    if (wanted == current) return update;

    SettingsFile::Batch batch(ini);
    if (update.removed == 0) {
        // Nothing to take out: the new rows go after the user's entries, the rest of the file untouched.
        for (const GantryRow& row : rows) ini.writeString(kSection, row.key(), row.text());
    } else {
        // Earlier rows to take out: the section is written anew, the user's entries first in their
        // order. Keys compare without regard to case and a write replaces every entry of its key,
        // so a key that repeats an earlier one gets a new one and its row is kept.
        ini.eraseSection(kSection);
        std::set<std::string> used;
        for (const auto& entry : wanted) used.insert(asciiLower(entry.first));
        std::set<std::string> written;
        for (auto [key, value] : wanted) {
            if (written.contains(asciiLower(key))) {
                std::string fresh;
                for (int n = 2;; ++n) {
                    fresh = key + "-" + std::to_string(n);
                    if (!used.contains(asciiLower(fresh))) break;
                }
                used.insert(asciiLower(fresh));
                key = fresh;
                ++update.renamed;
            }
            written.insert(asciiLower(key));
            ini.writeString(kSection, key, value);
        }
    }
    batch.commit();
    update.written = true;
    return update;
}

}  // namespace sectavel::osm
