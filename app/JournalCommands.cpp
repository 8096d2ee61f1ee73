// The journey log: writing a record, the HTML report, clearing and recording.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "common/AtomicFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "journal/DateTimeText.h"
#include "journal/JournalArchive.h"
#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"
#include "journal/TitlePicture.h"

namespace sectavel {

namespace {

constexpr const char* kLogs = settings::logs::kSection;

}  // namespace

void TForm1::queueJourneyRecord() {
    if (Label1.text().empty() || !state.MonitoringActive) return;
    // A section closed at its end gantry's line ends there; any other stretch at the newest fix.
    const bool atLine = state.EndAtLine;
    const std::string value = recordValue(state.PendingRecord, atLine ? state.EndLat : state.Fix.latitude,
                                          atLine ? state.EndLon : state.Fix.longitude, Label1.text(),
                                          state.TotalDistance, atLine ? state.EndTime : platform_.clock.now());
    unsavedRecords_.emplace_back(dateTimeText(platform_.clock.now()), value);
    state.PendingRecord.clear();
}

bool TForm1::saveUnsavedRecords() {
    if (unsavedRecords_.empty()) return true;
    std::vector<std::pair<std::string, std::string>> written;
    ArchivedRecords archived;
    try {
        SettingsFile ini = SettingsFile::open(settingsPath());
        SettingsFile::Batch batch(ini);
        for (const auto& [time, value] : unsavedRecords_) {
            // Two records within one second would share a key; the later one gets a key of its own
            // so that no record is ever lost.
            const std::string key =
                uniqueRecordKey(time, [&ini](const std::string& k) { return ini.hasKey(kLogs, k); });
            ini.writeString(kLogs, key, value);
            written.emplace_back(key, value);
        }
        // Well before settings.ini grows past what is read back, the oldest records move to logs/.
        archived = archiveOldestRecords(ini, written.size(), platform_.programFolder / kReportFolder, journalBound,
                                        civilDateTime(platform_.clock.now()).year);
        batch.commit();
    } catch (const SettingsWriteError&) {
        return false;
    }
    unsavedRecords_.clear();
    journalFailureReported_ = false;
    if (onRecord)
        for (const auto& [key, value] : written) onRecord(key, value);
    if (archived.count > 0) {
        std::string files;
        for (const std::string& name : archived.files)
            files += (files.empty() ? "" : ", ") + std::string(kReportFolder) + "/" + name;
        platform_.dialogs.message(texts::kJournalArchivedCaption.pick(englishOn()),
                                  texts::journalArchivedNote(englishOn(), archived.count, files), Buttons::Ok);
    }
    return true;
}

void TForm1::saveJournal() {
    if (saveUnsavedRecords() || journalFailureReported_) return;
    journalFailureReported_ = true;
    platform_.dialogs.reportError(texts::kJournalNotSaved.pick(englishOn()));
}

void TForm1::writeJourneyRecord() {
    queueJourneyRecord();
    saveJournal();
}

// The last chance for the records of this run: what cannot be written now is lost, and the user
// is told how many.
void TForm1::saveJournalAtExit() {
    if (recordConditionHolds()) queueJourneyRecord();
    if (saveUnsavedRecords()) return;
    platform_.dialogs.reportError(texts::kJournalLost.pick(englishOn()) + std::to_string(unsavedRecords_.size()));
    unsavedRecords_.clear();
}

void TForm1::MenuItem10Click() {  // Show Logs
    const bool english = englishOn();
    StringArray values;
    MapService map;
    {
        const SettingsFile ini = SettingsFile::open(settingsPath());
        // A journal that cannot be read is not an empty one: say so, and open no page.
        if (ini.unreadable()) throw std::runtime_error(texts::kLogsUnreadable.pick(english));
        for (const auto& entry : ini.entries(kLogs)) values.push_back(cutRecordValue(entry.second));
        map.host = ini.readString(settings::map::kSection, settings::map::kHost, "");
        map.key = ini.readString(settings::map::kSection, settings::map::kKey, "");
    }
    const std::string page = buildReportPage(buildLogTable(values, english, mphOn(), map), english, kMainCaption);
    const std::filesystem::path folder = platform_.programFolder / kReportFolder;
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> picture = titlePictureBmp();
    writeFileAtomically(folder / kTitlePictureFile, std::string(picture.begin(), picture.end()));
    writeFileAtomically(folder / kReportPageFile, reportFileBytes(page));
    platform_.dialogs.openPage(folder / kReportPageFile);
}

void TForm1::MenuItem11Click() {  // Clear Log
    SettingsFile ini = SettingsFile::open(settingsPath());
    const bool english = englishOn();
    const std::string caption = texts::kClearLogCaption.pick(english);
    if (platform_.dialogs.message(caption, texts::kClearLogQuestion.pick(english), Buttons::YesNo) != Answer::Yes)
        return;
    ini.eraseSection(kLogs);
    platform_.dialogs.message(caption, texts::kClearLogDone.pick(english), Buttons::Ok);
}

void TForm1::MenuItem8Click() {  // Record Log
    MenuItem12.setVisible(true);
    MenuItem8.setEnabled(false);
    SettingsFile::open(settingsPath())
        .writeBool(settings::settaggi::kSection, settings::settaggi::kRecordLog, MenuItem12.visible());
}

void TForm1::MenuItem12Click() {  // Stop Record Log
    MenuItem12.setVisible(false);
    MenuItem8.setEnabled(true);
    SettingsFile::open(settingsPath())
        .writeBool(settings::settaggi::kSection, settings::settaggi::kRecordLog, MenuItem12.visible());
}

}  // namespace sectavel
