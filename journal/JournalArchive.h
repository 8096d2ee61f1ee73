#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"

namespace sectavel {

// How large the journal lets settings.ini grow. The file is read only up to
// kSettingsFileMaxBytes; well before that, when new records would take it past `high`, the oldest
// records move out to the yearly archive files until the file holds at most `low`.
struct JournalBound {
    std::size_t high = std::size_t{12} << 20;
    std::size_t low = std::size_t{10} << 20;
};

// The records moved out of settings.ini by one write, and the archive files that took them.
struct ArchivedRecords {
    std::size_t count = 0;
    std::vector<std::string> files;  // file names in the archive folder, in the order written
};

// The records that could not be written into the journal when a program ended, kept in the
// program folder (section "logs", as in settings.ini) until the next start writes them there.
inline constexpr char kPendingRecordsFile[] = "journal-pending.ini";

// The archive file of a year's records: "journal-2025.ini", an INI file whose section "logs"
// holds them as settings.ini did, in the order they stood there.
std::string journalArchiveFileName(int year);

// Called with the new records already written (last) into the section "logs" of ini, before ini
// is saved. When the file would then be larger than bound.high, the oldest records of the
// section, whole and in file order (never one of the newRecords last ones), are appended to the
// archive file of their year in archiveFolder (the year of their key's date, or fallbackYear when
// the key holds none) and taken out of ini, until ini would hold at most bound.low. Each archive
// file is written atomically and only ever grows: a record it already holds under the same key
// is not added twice (a save of settings.ini that failed after the archive's), another one
// under the same key gets a key of its own. An archive that cannot be read or written stops the
// moving there: the records not archived stay in ini. The caller saves ini.
ArchivedRecords archiveOldestRecords(SettingsFile& ini, std::size_t newRecords,
                                     const std::filesystem::path& archiveFolder, const JournalBound& bound,
                                     int fallbackYear);

}  // namespace sectavel
