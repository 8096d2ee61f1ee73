/*
 * Collects closed records in memory and moves them into settings.ini in one batch, emptying the
 * queue only after the commit. save() and saveAtExit() both go through write() and differ in what
 * follows a failure: the records wait for the next save, or are copied to a second file.
 * takeKeptRecords() brings that file's records back into the queue at the next start and saves
 * them the usual way.
 */
#include "app/JournalQueue.h"

#include "app/Texts.h"
#include "journal/DateTimeText.h"
#include "journal/JournalArchive.h"
#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <system_error>

namespace sectavel {

namespace {

constexpr const char* kLogs = settings::logs::kSection;

}  // namespace

// The bound is held by reference, so it must outlive the queue.
JournalQueue::JournalQueue(Platform& platform, const JournalBound& bound, std::function<bool()> english,
                           RecordListener onRecord)
    : platform_(platform), bound_(bound), english_(std::move(english)), onRecord_(std::move(onRecord)) {}

void JournalQueue::add(std::string value) {
    unsaved_.emplace_back(dateTimeText(platform_.clock.now()), std::move(value));
}

bool JournalQueue::write() {
    if (unsaved_.empty()) return true;
    // Holds the keys really used, which can differ from the queued times, for the listener to be
    // told after the commit.
    std::vector<Record> written;
    ArchivedRecords archived;
    try {
        SettingsFile ini = SettingsFile::open(platform_.programFolder / "settings.ini");
        SettingsFile::Batch batch(ini);
        for (const auto& [time, value] : unsaved_) {
            // Two records within one second would share a key; the later one gets a key of its own
            // so that no record is ever lost.
            const std::string key =
                uniqueRecordKey(time, [&ini](const std::string& k) { return ini.hasKey(kLogs, k); });
            ini.writeString(kLogs, key, value);
            written.emplace_back(key, value);
        }
        // Well before settings.ini grows past what is read back, the oldest records move to logs/.
        archived = archiveOldestRecords(ini, written.size(), platform_.programFolder / kReportFolder, bound_,
                                        civilDateTime(platform_.clock.now()).year);
        // Nothing above changes the queue, so a failure up to here leaves all records waiting in
        // their order.
        batch.commit();
    } catch (const SettingsWriteError&) {
        return false;
    }
    unsaved_.clear();
    failureTold_ = false;
    // The file goes only after the commit, since until then it is the stored copy of these
    // records.
    if (keptRecordsTaken_) {
        keptRecordsTaken_ = false;
        std::error_code ec;
        std::filesystem::remove(keptRecordsFile(), ec);  // left: the next start finds them in the journal
    }
    if (onRecord_)
        for (const auto& [key, value] : written) onRecord_(key, value);
    if (archived.count > 0) {
        std::string files;
        for (const std::string& name : archived.files)
            files += (files.empty() ? "" : ", ") + std::string(kReportFolder) + "/" + name;
        const bool english = english_();
        platform_.dialogs.message(texts::kJournalArchivedCaption.pick(english),
                                  texts::journalArchivedNote(english, archived.count, files), Buttons::Ok);
    }
    return true;
}

void JournalQueue::save() {
    // The write is tried on every save, even while the message is held back; a success inside
    // write() lets the next failure be told again.
    if (write() || failureTold_) return;
    failureTold_ = true;
    platform_.dialogs.reportError(texts::kJournalNotSaved.pick(english_()));
}

void JournalQueue::saveAtExit() {
    if (write()) return;
    const bool kept = keepForNextStart();
    platform_.dialogs.reportError((kept ? texts::kJournalKept : texts::kJournalLost).pick(english_()) +
                                  std::to_string(unsaved_.size()));
    // Cleared last, because the message counts the records still queued.
    unsaved_.clear();
}

std::filesystem::path JournalQueue::keptRecordsFile() const { return platform_.programFolder / kPendingRecordsFile; }

bool JournalQueue::keepForNextStart() {
    try {
        SettingsFile kept = SettingsFile::open(keptRecordsFile());
        // The caller then reports the records as lost.
        if (kept.unreadable()) return false;  // never written over
        SettingsFile::Batch batch(kept);
        for (const auto& [time, value] : unsaved_) {
            // Taken from this file at start and not yet written: there already.
            if (kept.hasKey(kLogs, time) && kept.readString(kLogs, time, "") == value) continue;
            const std::string key =
                uniqueRecordKey(time, [&kept](const std::string& k) { return kept.hasKey(kLogs, k); });
            kept.writeString(kLogs, key, value);
        }
        batch.commit();  // atomic, and the user's alone (0600)
        return true;
    } catch (const SettingsWriteError&) {
        return false;
    }
}

void JournalQueue::takeKeptRecords() {
    std::error_code ec;
    // The link itself is examined, not its target, so a symbolic link under this name is passed
    // over, as is a missing file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(keptRecordsFile(), ec))) return;
    std::vector<Record> kept;
    {
        const SettingsFile file = SettingsFile::open(keptRecordsFile());
        if (file.unreadable()) return;  // left as it is for the user to see
        kept = file.entries(kLogs);
    }
    {
        const SettingsFile ini = SettingsFile::open(platform_.programFolder / "settings.ini");
        // Key and value must both match: a different record closed in the same second shares the
        // key, stays in the list and gets its own key in write().
        std::erase_if(kept, [&ini](const Record& record) {
            return ini.hasKey(kLogs, record.first) && ini.readString(kLogs, record.first, "") == record.second;
        });
    }
    if (kept.empty()) {
        std::filesystem::remove(keptRecordsFile(), ec);
        return;
    }
    // Older records go in front, so they are written before any already queued.
    unsaved_.insert(unsaved_.begin(), kept.begin(), kept.end());
    // Must be set before save(), as write() reads it to decide whether to remove the file.
    keptRecordsTaken_ = true;
    save();
}

}  // namespace sectavel
