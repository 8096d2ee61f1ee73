/*
 * Keeps the settings file within its size bound by moving its oldest journal records into one
 * archive file per year. archiveOldestRecords picks how many leading records must go, splits them
 * into runs of equal year and hands each run to appendToArchive. A run leaves the settings file
 * only after its archive has been committed, so a failure in between can leave a record in both
 * files but not in neither. The duplicate check in appendToArchive makes repeating such a move
 * harmless.
 */
#include "journal/JournalArchive.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "journal/DateTimeText.h"
#include "common/PrivateFiles.h"
#include "settings/SettingsKeys.h"

namespace sectavel {
namespace {

constexpr const char* kLogs = settings::logs::kSection;
using Entry = std::pair<std::string, std::string>;

// Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Appends the records to the archive file; false when the file cannot be read or written.
bool appendToArchive(const std::filesystem::path& file, const std::vector<Entry>& records) {
    try {
        createPrivateFolders(file.parent_path());
        SettingsFile archive = SettingsFile::open(file);
        if (archive.unreadable()) return false;  // never written over
        // What the archive holds, by key (the file's keys ignore letter case).
        std::unordered_map<std::string, std::vector<std::string>> held;
        archive.forEachEntry(kLogs, [&held](std::string_view key, std::string_view value) {
            held[lowerCase(key)].emplace_back(value);
        });
        // The whole run is written by the one commit below; the caller counts it as moved only
        // when that succeeds.
        SettingsFile::Batch batch(archive);
        for (const auto& [key, value] : records) {
            std::string stored = key;
            bool already = false;
            // Each taken key is checked for the same value before the next suffix is tried. If "K"
            // holds a and "K #2" holds b, a record K with b is found at "K #2" and skipped, while
            // K with c is stored as "K #3".
            for (std::size_t n = 2;; ++n) {
                const auto found = held.find(lowerCase(stored));
                if (found == held.end()) break;
                if (std::find(found->second.begin(), found->second.end(), value) != found->second.end()) {
                    already = true;
                    break;
                }
                stored = key + " #" + std::to_string(n);
            }
            if (already) continue;
            archive.appendEntry(kLogs, stored, value);
            // Later records of this run must see this key as taken too.
            held[lowerCase(stored)].push_back(value);
        }
        batch.commit();
        return true;
    } catch (const std::exception&) {
        // Any exception counts as a failed archive, so the caller leaves this run where it is.
        return false;
    }
}

}  // namespace

std::string journalArchiveFileName(int year) { return "journal-" + std::to_string(year) + ".ini"; }

ArchivedRecords archiveOldestRecords(SettingsFile& ini, std::size_t newRecords,
                                     const std::filesystem::path& archiveFolder, const JournalBound& bound,
                                     int fallbackYear) {
    ArchivedRecords archived;
    const std::size_t size = ini.savedSize();
    if (size <= bound.high) return archived;
    const std::vector<Entry> records = ini.entries(kLogs);
    // The new records stand last, so leaving them off the end protects them: 10 records with 3 new
    // ones leave 7 movable.
    const std::size_t movable = records.size() > newRecords ? records.size() - newRecords : 0;

    // The oldest records whose lines bring the file down to the low mark.
    std::size_t count = 0;
    // With size 100, low 60 and lines of 25 bytes, the rest goes 100, 75, 50 and two records are
    // taken. The loop also ends when the movable records run out, even if the file is still above
    // low.
    for (std::size_t freed = 0; count < movable && size - freed > bound.low; ++count)
        freed += records[count].first.size() + records[count].second.size() + 2;  // key=value\n

    // In file order, one archive file for each run of records of one year.
    std::vector<int> years(count);
    for (std::size_t i = 0; i < count; ++i) years[i] = yearOfDateTimeText(records[i].first).value_or(fallbackYear);
    std::size_t done = 0;
    while (done < count) {
        const int year = years[done];
        std::size_t end = done;
        while (end < count && years[end] == year) ++end;
        const std::string name = journalArchiveFileName(year);
        // Stopping at the first failure keeps the archived records an unbroken block at the front,
        // which is what takeFirstEntries removes below.
        if (!appendToArchive(archiveFolder / name,
                             std::vector<Entry>(records.begin() + static_cast<std::ptrdiff_t>(done),
                                                records.begin() + static_cast<std::ptrdiff_t>(end))))
            break;
        // Years need not be in order: runs of 2024, 2025 and 2024 write the first file twice but
        // list it once.
        if (std::find(archived.files.begin(), archived.files.end(), name) == archived.files.end())
            archived.files.push_back(name);
        done = end;
    }
    if (done > 0) {
        SettingsFile::Batch batch(ini);  // the caller saves
        ini.takeFirstEntries(kLogs, done);
    }
    archived.count = done;
    return archived;
}

}  // namespace sectavel
