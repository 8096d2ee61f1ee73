#include "app/JournalQueue.h"

#include "app/Texts.h"
#include "journal/DateTimeText.h"
#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel {

namespace {

constexpr const char* kLogs = settings::logs::kSection;

}  // namespace

JournalQueue::JournalQueue(Platform& platform, const JournalBound& bound, std::function<bool()> english,
                           RecordListener onRecord)
    : platform_(platform), bound_(bound), english_(std::move(english)), onRecord_(std::move(onRecord)) {}

void JournalQueue::add(std::string value) {
    unsaved_.emplace_back(dateTimeText(platform_.clock.now()), std::move(value));
}

bool JournalQueue::write() {
    if (unsaved_.empty()) return true;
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
        batch.commit();
    } catch (const SettingsWriteError&) {
        return false;
    }
    unsaved_.clear();
    failureTold_ = false;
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
    if (write() || failureTold_) return;
    failureTold_ = true;
    platform_.dialogs.reportError(texts::kJournalNotSaved.pick(english_()));
}

void JournalQueue::saveAtExit() {
    if (write()) return;
    platform_.dialogs.reportError(texts::kJournalLost.pick(english_()) + std::to_string(unsaved_.size()));
    unsaved_.clear();
}

}  // namespace sectavel
