#include "app/MainWindow.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <optional>

#include "app/Texts.h"
#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "common/AtomicFile.h"
#include "settings/SettingsKeys.h"
#include "common/NumberText.h"
#include "gantries/GantryDetection.h"
#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"
#include "monitor/Indicators.h"
#include "monitor/SpeedLimit.h"

namespace sectavel {

namespace settaggi = settings::settaggi;

TForm1::TForm1(Platform& platform, Devices& devices)
    : TForm1(platform, devices, nullptr, std::make_unique<ReceiverShare>()) {}

TForm1::TForm1(Platform& platform, Devices& devices, ReceiverShare& share)
    : TForm1(platform, devices, &share, nullptr) {}

TForm1::TForm1(Platform& platform, Devices& devices, ReceiverShare* share, std::unique_ptr<ReceiverShare> own)
    : ownShare_(std::move(own)),
      receiver(share ? share->slot : ownShare_->slot),
      GpsRunning(share ? share->GpsRunning : ownShare_->GpsRunning),
      platform_(platform),
      devices_(devices),
      monitor_(state, MonitorElements{Label1, attvel, sugg2km, sugg2min, Image1, signal}, *this, platform),
      banner_(alert, Label5, platform),
      notice_(notice, noticeText),
      keepAlive_(devices.power, Timer2, [this] { return GpsRunning.load(); }),
      journal_(platform, journalBound, [this] { return englishOn(); },
               [this](const std::string& key, const std::string& value) {
                   if (onRecord) onRecord(key, value);
               }) {
    // As the window is built: the blue LED, the banner and "Stop Record Log" hidden; both timers
    // disabled.
    Image2.setVisible(false);
    alert.setVisible(false);
    notice.setVisible(false);
    MenuItem12.setVisible(false);
}

TForm1::~TForm1() = default;

std::vector<Element*> TForm1::elements() {
    return {&Label3,     &Label1,     &Label11,    &attvel,     &Label7,     &sugg2min,   &Label8,
            &sugg2km,    &Label6,     &Image2,     &Image1,     &Label2,     &comport,    &Image3,
            &maxspeed,   &signal,     &alert,      &Label5,     &notice,     &noticeText, &start_bt,
            &stop_bt,    &Label9,     &close_bt,   &Label10,    &savepos_bt, &Timer1,     &Timer2,
            &MenuItem3,  &MenuItem6,  &MenuItem5,  &MenuItem2,  &MenuItem10, &MenuItem11, &MenuItem8,
            &MenuItem12, &MenuItem14, &MenuItem18, &MenuItem15, &MenuItem17};
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TForm1::FormCreate() {
    // Temporary files of a save that a killed or powered-off run of the program left behind.
    removeStaleTemporaryFiles(platform_.programFolder);
    removeStaleTemporaryFiles(platform_.programFolder / kReportFolder);
    Timer2.setInterval(ReadPowerTimeouts(devices_.power));
    readSettings();
    ApplyTexts();
    if (settingsToldUnreadable_)
        platform_.dialogs.message(texts::kSettingsCaption.pick(englishOn()), texts::kSettingsUnreadable.pick(englishOn()),
                                  Buttons::Ok);
    // Records an earlier run could not write at its end go into the journal now.
    journal_.takeKeptRecords();
    gantries = LoadGantryList(readPositionRows(settingsPath()));
    Form2.showGantryDataCredit(hasImportedPositionRows(settingsPath()));
    monitor_.indicators().loadPicture(kPicSplash);
    state.MonitoringActive = false;
    CommandBusy = false;
    close_bt.load("close");
    savepos_bt.load("savepos");
    start_bt.load("start");
    stop_bt.load("stop");
    GpsLibraryLoaded = devices_.gps.LoadGpsLibrary();
    MenuItem15.setVisible(GpsLibraryLoaded);
    SelectSourceMode();
}

void TForm1::readSettings() {
    const SettingsFile ini = SettingsFile::open(settingsPath());
    settingsToldUnreadable_ = ini.unreadable();  // told once, just below in FormCreate
    maxspeed.setText(std::to_string(
        ini.readInteger(settaggi::kSection, settaggi::kSpeedLimit, settaggi::kSpeedLimitDefault)));
    comport.setText(
        std::to_string(ini.readInteger(settaggi::kSection, settaggi::kComPort, settaggi::kComPortDefault)));
    const bool log = ini.readBool(settaggi::kSection, settaggi::kRecordLog, settaggi::kFlagDefault);
    MenuItem12.setVisible(log);
    MenuItem8.setEnabled(!log);
    MenuItem18.setChecked(ini.readBool(settaggi::kSection, settaggi::kAlarm, settaggi::kFlagDefault));
    MenuItem15.setChecked(ini.readBool(settaggi::kSection, settaggi::kComPortOption, settaggi::kFlagDefault));
    MenuItem14.setChecked(ini.readBool(settaggi::kSection, settaggi::kMph, settaggi::kFlagDefault));
    MenuItem17.setChecked(ini.readBool(settaggi::kSection, settaggi::kEnglish, settaggi::kFlagDefault));
    if (ini.readBool(settaggi::kSection, settaggi::kAutoSearch, settaggi::kFlagDefault)) {
        Image2.setVisible(true);
        state.LastMatchedGantry = -1;
    }
}

void TForm1::FormDestroy() {
    // A settings file that cannot be written must not keep the journey record from being
    // written, nor the port from being closed: report it and go on.
    runHandler([this] { saveSettingsAtExit(); });
    keepAlive_.ReleaseKeepAwake();
    Timer1.setEnabled(false);
    GpsRunning = false;
    runHandler([this] { saveJournalAtExit(); });
    if (!state.UseGpsDriver) {
        devices_.receiver.StopReceiver();
        devices_.serial.CloseCOMPort();
    } else {
        devices_.gps.CloseGpsDevice();
    }
    if (devices_.recorder) devices_.recorder->StopRecording();
    gantries.clear();
}

void TForm1::saveSettingsAtExit() {
    SettingsFile ini = SettingsFile::open(settingsPath());
    if (ini.unreadable() && settingsToldUnreadable_) return;  // left as it is, as the user was told at start
    SettingsFile::Batch batch(ini);
    if (const std::string own = driversLimitText(); IsWholeNumberText(own))
        ini.writeInteger(settaggi::kSection, settaggi::kSpeedLimit, *parseWholeNumber(own));
    if (IsWholeNumberText(comport.text()))
        ini.writeInteger(settaggi::kSection, settaggi::kComPort, *parseWholeNumber(comport.text()));
    ini.writeBool(settaggi::kSection, settaggi::kAutoSearch, Image2.visible());
    batch.commit();
}

void TForm1::FormActivate() { keepAlive_.KeepAwake(); }

void TForm1::FormDeactivate() { keepAlive_.ReleaseKeepAwake(); }

// ---------------------------------------------------------------------------------------------
// Timers and the event loop's error report

void TForm1::Timer1Timer() {
    runHandler([this] { monitor_.monitorTick(); });
    reportRecordingTrouble();
    reportLineSpeed();
}

void TForm1::Timer2Timer() {
    runHandler([this] { keepAlive_.Timer2Timer(); });
}

void TForm1::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SpeedLimitError& e) {
        if (limitErrorReported_ && reportedLimitRevision_ == maxspeed.revision()) return;
        limitErrorReported_ = true;
        reportedLimitRevision_ = maxspeed.revision();
        platform_.dialogs.reportError(e.what());
    } catch (const SettingsWriteError& e) {
        platform_.dialogs.reportError(texts::cannotSave(englishOn(), e.path(), e.errorNumber()));
    } catch (const FileWriteError& e) {
        platform_.dialogs.reportError(texts::cannotSave(englishOn(), e.path(), e.errorNumber()));
    } catch (const std::filesystem::filesystem_error& e) {
        platform_.dialogs.reportError(texts::kCannotSave.pick(englishOn()) + e.path1().string() + ": " +
                                      e.code().message());
    } catch (const std::exception& e) {
        platform_.dialogs.reportError(e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Texts and units

void TForm1::ApplyTexts() {
    const Captions c = captionsFor(englishOn(), mphOn());
    Label3.setText(c.Label3);
    Label7.setText(c.Label7);
    Label8.setText(c.Label8);
    Label11.setText(c.Label11);
    Label9.setText(c.Label9);
    Label10.setText(c.Label10);
    notice_.show(englishOn());
}

// The unit and language switches apply whole first and are stored after: a settings file that
// cannot be written is reported, and the window goes on in the new unit or language, every figure
// and caption in step with the check mark.
void TForm1::MenuItem14Click() {
    const bool mph = MenuItem14.checked();
    // The driver's own limit goes over to the new unit, and is what the settings keep; a section's
    // own limit on the sign is shown anew from its km/h, unless the driver has typed over it.
    std::optional<std::int32_t> limit;
    if (IsWholeNumberText(driversLimitText())) limit = convertSpeedLimit(*parseWholeNumber(driversLimitText()), mph);
    if (sectionLimit_) {
        if (limit) sectionLimit_->driversText = std::to_string(*limit);
        if (maxspeed.revision() == sectionLimit_->shownRevision) {
            maxspeed.setText(std::to_string(mph ? convertSpeedLimit(sectionLimit_->kmh, true) : sectionLimit_->kmh));
            sectionLimit_->shownRevision = maxspeed.revision();
        } else if (IsWholeNumberText(maxspeed.text())) {
            maxspeed.setText(std::to_string(convertSpeedLimit(*parseWholeNumber(maxspeed.text()), mph)));
        }
    } else if (limit) {
        maxspeed.setText(std::to_string(*limit));
    }
    // The average on show goes over with the limit, by the same factor: the light and the alarm
    // compare it with the limit on the very next pass, and a km/h figure against a limit in mph
    // (or the other way round) would light red below the limit or green above it.
    if (const auto average = parseWholeNumber(Label1.text()))
        Label1.setText(std::to_string(convertSpeedLimit(*average, mph)));
    ApplyTexts();
    MenuItem14.refresh();

    SettingsFile ini = SettingsFile::open(settingsPath());
    SettingsFile::Batch batch(ini);
    ini.writeBool(settaggi::kSection, settaggi::kMph, mph);
    if (limit) ini.writeInteger(settaggi::kSection, settaggi::kSpeedLimit, *limit);
    batch.commit();
}

void TForm1::MenuItem17Click() {
    ApplyTexts();
    MenuItem17.refresh();
    SettingsFile ini = SettingsFile::open(settingsPath());
    ini.writeBool(settaggi::kSection, settaggi::kEnglish, MenuItem17.checked());
    platform_.dialogs.message(texts::kLanguageCaption.pick(englishOn()), texts::kLanguageText.pick(englishOn()),
                              Buttons::Ok);
}

void TForm1::chooseMenuItem(MenuItem& item) {
    // Items that flip their own check mark do so before their command runs.
    if (&item == &MenuItem14 || &item == &MenuItem17 || &item == &MenuItem18) item.setChecked(!item.checked());
    const std::pair<MenuItem*, void (TForm1::*)()> commands[] = {
        {&MenuItem3, &TForm1::MenuItem3Click},   {&MenuItem6, &TForm1::MenuItem6Click},
        {&MenuItem5, &TForm1::SavePosition},     {&MenuItem2, &TForm1::MenuItem2Click},
        {&MenuItem10, &TForm1::MenuItem10Click}, {&MenuItem11, &TForm1::MenuItem11Click},
        {&MenuItem8, &TForm1::MenuItem8Click},   {&MenuItem12, &TForm1::MenuItem12Click},
        {&MenuItem14, &TForm1::MenuItem14Click}, {&MenuItem18, &TForm1::MenuItem18Click},
        {&MenuItem15, &TForm1::MenuItem15Click}, {&MenuItem17, &TForm1::MenuItem17Click},
    };
    for (const auto& [menuItem, command] : commands)
        if (menuItem == &item) runHandler([this, command = command] { (this->*command)(); });
}

// ---------------------------------------------------------------------------------------------
// What the monitor asks of the window

std::optional<GpsReading> TForm1::gpsReading() { return devices_.gps.ReadGpsPosition(); }

PassageResult TForm1::findPassedGantry() {
    return sectavel::findPassedGantry(gantries, state.Fix, state.LastMatchedGantry, state.PassingLastGantry);
}

void TForm1::reloadGantryRows() {
    const int matched = state.LastMatchedGantry;
    const bool matchedRow = matched >= 0 && static_cast<std::size_t>(matched) < gantries.size();
    const std::string matchedText = matchedRow ? gantries.row(static_cast<std::size_t>(matched)) : std::string();
    gantries = LoadGantryList(readPositionRows(settingsPath()));
    Form2.showGantryDataCredit(hasImportedPositionRows(settingsPath()));
    if (!matchedRow) return;
    for (std::size_t i = 0; i < gantries.size(); ++i) {
        if (gantries.row(i) == matchedText) {
            state.LastMatchedGantry = static_cast<int>(i);
            return;
        }
    }
    gantries.append(matchedText);
    state.LastMatchedGantry = static_cast<int>(gantries.size() - 1);
}

double TForm1::distanceToNextGantry() { return sectavel::distanceToNextGantry(gantries, state.Fix); }

std::string TForm1::startFields(double startTime, double anchorLat, double anchorLon) {
    return sectavel::startFields(startTime, anchorLat, anchorLon);
}

}  // namespace sectavel
