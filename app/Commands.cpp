// The commands of the buttons and of the "Menu" and "options" menus.

#include <cstdio>
#include <optional>
#include <utility>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "gantries/GantryDetection.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "common/NumberText.h"
#include "journal/DateTimeText.h"
#include "journal/JourneyRecord.h"
#include "monitor/Indicators.h"

namespace sectavel {

namespace {

// Clears a flag when it goes out of scope, also when the command ends with an error.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

void TForm1::start_btClick() {
    runHandler([this] {
        const bool english = englishOn();
        if (!IsWholeNumberText(maxspeed.text())) {
            mostraalert(texts::kMaxSpeedInvalid.pick(english));
            return;
        }
        if (!state.UseGpsDriver && !IsWholeNumberText(comport.text())) {
            mostraalert(texts::kComPortInvalid.pick(english));
            return;
        }
        if (CommandBusy) return;
        BusyGuard busy(CommandBusy);
        notice_.release();  // the last section's result, or the last journey's summary
        if (GpsRunning) platform_.sound.play(soundPath("startavvio.WAV"));
        StartSource();
    });
}

void TForm1::stop_btClick() {
    runHandler([this] {
        if (CommandBusy) return;
        BusyGuard busy(CommandBusy);
        StopSource();
    });
}

// Leaving ends the section being measured: a tap beside "save pos" must not do that unasked.
bool TForm1::leavingAgreed() {
    if (!(GpsRunning && state.MonitoringActive && state.Tracking)) return true;
    return platform_.dialogs.message(texts::kLeaveCaption.pick(englishOn()),
                                     texts::kLeaveDuringSection.pick(englishOn()), Buttons::YesNo) == Answer::Yes;
}

void TForm1::close_btClick() {
    if (!leavingAgreed()) return;
    Timer1.setEnabled(false);
    GpsRunning = false;
    platform_.events.processEvents();
    terminated_ = true;
}

void TForm1::MenuItem2Click() {  // "Esci"
    if (leavingAgreed()) terminated_ = true;
}

void TForm1::savepos_btClick() {
    runHandler([this] { SavePosition(); });
}

void TForm1::clickButton(Picture& button) {
    const std::pair<Picture*, void (TForm1::*)()> commands[] = {
        {&start_bt, &TForm1::start_btClick},
        {&stop_bt, &TForm1::stop_btClick},
        {&close_bt, &TForm1::close_btClick},
        {&savepos_bt, &TForm1::savepos_btClick},
    };
    for (const auto& [picture, command] : commands)
        if (picture == &button) (this->*command)();
}

void TForm1::MenuItem3Click() {  // Auto Search
    if (!autoSearchOn()) {
        Image2.setVisible(true);
        restoreDriversLimit();  // the section on show ends for the monitor
        state.MonitoringActive = false;
        state.LastMatchedGantry = -1;
        return;
    }
    Image2.setVisible(false);
    if (GpsRunning) {
        state.MonitoringActive = true;
        monitor_.indicators().showPicture(kPicLedGrey);
    } else {
        monitor_.indicators().loadPicture(kPicSplash);
    }
}

void TForm1::MenuItem6Click() {  // About: laid over the main window wherever it stands
    std::optional<WindowBounds> over;
    try {
        if (geometry_) over = geometry_->mainWindowBounds();
    } catch (...) {
        // Without the main window's place the window opens where it was.
    }
    Form2.Open(englishOn(), over);
}

void TForm1::showButton(Picture& button, bool pressed) {
    const std::pair<const Picture*, const char*> plain[] = {
        {&start_bt, "start"}, {&stop_bt, "stop"}, {&close_bt, "close"}, {&savepos_bt, "savepos"}};
    for (const auto& [picture, name] : plain) {
        if (picture != &button) continue;
        button.load(pressed ? std::string(name) + "_d" : std::string(name));
        if (&button == &close_bt || &button == &savepos_bt) platform_.events.processEvents();
    }
}

void TForm1::MenuItem18Click() {  // Alarm on/off: applies first, then is stored
    const bool on = MenuItem18.checked();
    MenuItem18.refresh();
    SettingsFile ini = SettingsFile::open(settingsPath());
    ini.writeBool(settings::settaggi::kSection, settings::settaggi::kAlarm, on);
    platform_.dialogs.message("Alarm", (on ? texts::kAlarmOn : texts::kAlarmOff).pick(englishOn()), Buttons::Ok);
}

void TForm1::MenuItem15Click() {  // Set ComPort
    if (GpsRunning) {
        platform_.dialogs.message("Com Port Setting", texts::kFirstPressStop.pick(englishOn()), Buttons::Ok);
        return;
    }
    SettingsFile ini = SettingsFile::open(settingsPath());
    MenuItem15.setChecked(!MenuItem15.checked());
    MenuItem15.refresh();
    SelectSourceMode();  // the switch applies for this run even when it cannot be stored
    ini.writeBool(settings::settaggi::kSection, settings::settaggi::kComPortOption, MenuItem15.checked());
}

// Stores where the car is now as a start gantry of the user's own ("longitude;latitude;heading;1"),
// read at the next start of the program. Only a usable fix of a running source is saved, and
// nothing where a row of the same direction already lies within 200 m.
void TForm1::SavePosition() {
    const bool english = englishOn();
    const std::string caption = texts::kSavePosCaption.pick(english);
    const GpsFix& fix = state.Fix;
    if (!GpsRunning || fix.signal < kUsableSignal || isUnset(fix.latitude, fix.longitude)) {
        platform_.dialogs.message(caption, texts::kSavePosNoFix.pick(english), Buttons::Ok);
        return;
    }
    const std::int64_t heading = ((roundHalfUp(fix.course) % 360) + 360) % 360;
    SettingsFile ini = SettingsFile::open(settingsPath());
    // A second row for a gantry already known (this run's list, or a row saved since the start)
    // would only make the search fire twice at it.
    GantryList saved;
    for (const auto& entry : ini.entries(settings::positions::kSection)) saved.append(entry.second);
    const auto near = [&](const GantryList& list) {
        return sameDirectionRowWithin(list, fix.longitude, fix.latitude, static_cast<double>(heading),
                                      kPassageRadiusKm);
    };
    if (near(gantries) || near(saved)) {
        platform_.dialogs.message(caption, texts::kSavePosNear.pick(english), Buttons::Ok);
        return;
    }
    char row[96];
    std::snprintf(row, sizeof row, "%.6f;%.6f;%lld;1", fix.longitude, fix.latitude, static_cast<long long>(heading));
    const std::string key = uniqueRecordKey("saved " + dateTimeText(platform_.clock.now()),
                                            [&ini](const std::string& k) { return ini.hasKey(settings::positions::kSection, k); });
    ini.writeString(settings::positions::kSection, key, pointDecimal(row, ",", "."));
    platform_.dialogs.message(caption, texts::kSavePosDone.pick(english), Buttons::Ok);
}

}  // namespace sectavel
