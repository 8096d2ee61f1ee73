#pragma once

// Imported gantry rows put into section positions of settings.ini in place of the earlier ones.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "gantries/osm/GantryRow.h"
#include "settings/SettingsFile.h"

namespace sectavel::osm {

struct SettingsUpdate {
    std::size_t removed = 0;  // earlier osm- rows taken out
    std::size_t added = 0;    // rows written
    std::size_t kept = 0;     // the user's own rows, kept in their order
    bool written = false;     // false when the file already held exactly these rows
};

// Puts rows into section positions of settingsFile (created when missing) under their keys
// (GantryRow::key), after the user's own entries: every earlier osm- entry is taken out, the user's
// other entries, comments, unusable lines and every other section stay as they are, in their
// order. One atomic save, linear in the file's size. Throws SettingsWriteError.
SettingsUpdate writeGantryRows(const std::filesystem::path& settingsFile, const std::vector<GantryRow>& rows);

// The same on a file already open (inside a Batch, saved with the caller's other writes).
SettingsUpdate putGantryRows(SettingsFile& ini, const std::vector<GantryRow>& rows);

}  // namespace sectavel::osm
