// The journey log: writing a record, the HTML report, clearing and recording.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "journal/DateTimeText.h"
#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"
#include "journal/TitlePicture.h"

namespace sectavel {

namespace {

constexpr const char* kLogs = settings::logs::kSection;

// Writes bytes to path through a temporary file in the same folder, so a page or picture is never
// left half written.
void writeFileWhole(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) throw std::runtime_error("Cannot write " + path.string());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write " + path.string());
    }
}

}  // namespace

void TForm1::writeJourneyRecord() {
    SettingsFile ini = SettingsFile::open(settingsPath());
    if (Label1.text().empty() || !state.MonitoringActive) return;
    const std::string value = recordValue(state.PendingRecord, state.Fix.latitude, state.Fix.longitude,
                                          Label1.text(), state.TotalDistance, platform_.clock.now());
    // Two records within one second would share a key; the later one gets a key of its own so that
    // no record is ever lost.
    const std::string key = uniqueRecordKey(dateTimeText(platform_.clock.now()),
                                            [&ini](const std::string& k) { return ini.hasKey(kLogs, k); });
    ini.writeString(kLogs, key, value);
    state.PendingRecord.clear();
    if (onRecord) onRecord(key, value);
}

void TForm1::MenuItem10Click() {  // Show Logs
    const bool english = englishOn();
    StringArray values;
    MapService map;
    {
        const SettingsFile ini = SettingsFile::open(settingsPath());
        for (const auto& entry : ini.entries(kLogs)) values.push_back(cutRecordValue(entry.second));
        map.host = ini.readString(settings::map::kSection, settings::map::kHost, "");
        map.key = ini.readString(settings::map::kSection, settings::map::kKey, "");
    }
    const std::string page = buildReportPage(buildLogTable(values, english, mphOn(), map), english, kMainCaption);
    const std::filesystem::path folder = platform_.programFolder / kReportFolder;
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> picture = titlePictureBmp();
    writeFileWhole(folder / kTitlePictureFile, std::string(picture.begin(), picture.end()));
    writeFileWhole(folder / kReportPageFile, reportFileBytes(page));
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
