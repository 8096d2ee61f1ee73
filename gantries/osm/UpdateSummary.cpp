/*
 * Builds the report lines from counts, dates and paths that the caller has already gathered;
 * nothing is read, written or remembered here. Each line comes back as a string without a line
 * break, so printing it is up to the caller. Empty dates and zero counts change the wording
 * instead of leaving gaps.
 */
#include "gantries/osm/UpdateSummary.h"

#include <cstdio>

namespace sectavel::osm {

// Only adds an s, so thing must be a word with a regular plural; 0 takes the plural too.
std::string countedText(std::size_t n, const std::string& thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// Units are decimal: 512,000 bytes give "512 kB" and 3,400,000 give "3.4 MB".
std::string amountText(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1'000'000)
        std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string areaFoundLine(const AreaFound& area) {
    return area.area + ": " + countedText(area.sections, "section") + ", " + countedText(area.rows, "row") + ", " +
           std::to_string(area.limits) + " with a speed limit; OpenStreetMap data of " +
           (area.dataDate.empty() ? "unknown date" : area.dataDate) + " (" + area.server + ")";
}

std::string lastUpdateLine(const LastUpdate& last) {
    return "Last update: " +
           (last.updated.empty() ? std::string("none")
                                 : last.updated + ", data of " + (last.dataDate.empty() ? "unknown date" : last.dataDate));
}

std::string writtenRowsLine(const std::filesystem::path& settings, const SettingsUpdate& update) {
    // Here added is the number of rows the file already holds, so it must be filled in even when
    // nothing was written.
    if (!update.written) return settings.string() + ": already holds these " + std::to_string(update.added) + " rows; left as it is";
    return settings.string() + ": " + std::to_string(update.added) +
           " rows written to [positions] as osm-<relation id>-start/-end and osm-node-<node id>, " + std::to_string(update.removed) +
           " earlier osm- rows replaced, " + std::to_string(update.kept) + " of your own rows kept";
}

std::string storedRowsLine(const std::filesystem::path& settings, const StoredRows& stored) {
    std::string line = settings.string() + ": " + std::to_string(stored.update.added) + " rows written, " +
                       std::to_string(stored.update.removed) + " earlier osm- rows replaced, " + std::to_string(stored.update.kept) +
                       " of your own rows kept";
    if (stored.folded > 0) line += ", " + std::to_string(stored.folded) + " left out (a row of yours or a built-in one within 200 m)";
    return line;
}

}  // namespace sectavel::osm
