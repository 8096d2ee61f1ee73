#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel {

// The user's gantry rows as settings.ini holds them: the value of each entry of section
// "positions" (the text after the first "="; the key is not looked at), in file order. None when
// the file is missing or cannot be read.
std::vector<std::string> readPositionRows(const std::filesystem::path& settingsFile);

// A key an import or update from OpenStreetMap wrote ("osm-...", any case).
bool isImportedRowKey(std::string_view key);

// Does section "positions" hold a row from OpenStreetMap? False when the file cannot be read.
bool hasImportedPositionRows(const std::filesystem::path& settingsFile);

}  // namespace sectavel
