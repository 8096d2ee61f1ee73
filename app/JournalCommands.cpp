// The journey log: writing a record, the HTML report, clearing and recording.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "common/AtomicFile.h"
#include "common/PrivateFiles.h"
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

void TForm1::queueJourneyRecord(StretchEnd end) {
    if (Label1.text().empty() || !state.MonitoringActive) return;
    // A section closed at its end gantry's line ends there; any other stretch at the newest fix.
    const bool atLine = state.EndAtLine;
    const std::string value = recordValue(state.PendingRecord, atLine ? state.EndLat : state.Fix.latitude,
                                          atLine ? state.EndLon : state.Fix.longitude, Label1.text(),
                                          state.TotalDistance, atLine ? state.EndTime : platform_.clock.now(), end);
    journal_.add(value);
    state.PendingRecord.clear();
}

void TForm1::writeJourneyRecord(StretchEnd end) {
    queueJourneyRecord(end);
    journal_.save();
}

// The last chance for the records of this run: what cannot be written now is lost, and the user
// is told how many.
void TForm1::saveJournalAtExit() {
    if (recordConditionHolds()) queueJourneyRecord();
    journal_.saveAtExit();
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
    createPrivateFolders(folder);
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
