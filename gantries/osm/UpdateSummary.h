#pragma once

// The lines sectavel-gantries tells of an import or an update, in English.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "gantries/osm/GantryUpdate.h"

namespace sectavel::osm {

// "1 section", "2 sections".
std::string countedText(std::size_t n, const std::string& thing);
// "512 kB", "3.4 MB".
std::string amountText(std::uint64_t bytes);
// "IT: 2 sections, 4 rows, 4 with a speed limit; OpenStreetMap data of <date> (<server>)".
std::string areaFoundLine(const AreaFound& area);
// "Last update: <time>, data of <date>", or "Last update: none".
std::string lastUpdateLine(const LastUpdate& last);
// What an import put into settings.ini.
std::string writtenRowsLine(const std::filesystem::path& settings, const SettingsUpdate& update);
// What an update put into settings.ini.
std::string storedRowsLine(const std::filesystem::path& settings, const StoredRows& stored);

}  // namespace sectavel::osm
