#include "app/MainWindow.h"

#include <exception>

#include "app/Texts.h"
#include "app/settings/SettingsFile.h"
#include "common/NumberText.h"
#include "gantries/GantryDetection.h"
#include "monitor/SpeedLimit.h"

namespace sectavel {

namespace {
constexpr const char* kSettaggi = "settaggi";
}

TForm1::TForm1(Platform& platform)
    : platform_(platform),
      monitor_(state, MonitorElements{Label1, attvel, sugg2km, sugg2min, Image1, signal}, *this, platform) {
    // As the window is built: the blue LED, the banner and "Stop Record Log" hidden; both timers
    // disabled.
    Image2.setVisible(false);
    alert.setVisible(false);
    MenuItem12.setVisible(false);
}

TForm1::~TForm1() = default;

std::vector<Element*> TForm1::elements() {
    return {&Label3,     &Label1,     &Label11,    &attvel,     &Label7,     &sugg2min,   &Label8,
            &sugg2km,    &Label6,     &Image2,     &Image1,     &Label2,     &comport,    &Image3,
            &maxspeed,   &signal,     &alert,      &Label5,     &start_bt,   &stop_bt,    &Label9,
            &close_bt,   &Label10,    &savepos_bt, &Timer1,     &Timer2,     &MenuItem3,  &MenuItem6,
            &MenuItem5,  &MenuItem2,  &MenuItem10, &MenuItem11, &MenuItem8,  &MenuItem12, &MenuItem14,
            &MenuItem18, &MenuItem15, &MenuItem17};
}

void TForm1::FormCreate() {
    readSettings();
    ApplyTexts();
    gantries = LoadGantryList(settingsPath());
    Image1.load("splash");
    state.StatusPictureName = "splash";
    state.MonitoringActive = false;
    CommandBusy = false;
    close_bt.load("close");
    savepos_bt.load("savepos");
    start_bt.load("start");
    stop_bt.load("stop");
}

void TForm1::readSettings() {
    const SettingsFile ini = SettingsFile::open(settingsPath());
    maxspeed.setText(std::to_string(ini.readInteger(kSettaggi, "velmax", 130)));
    comport.setText(std::to_string(ini.readInteger(kSettaggi, "comport", 7)));
    const bool log = ini.readBool(kSettaggi, "log", false);
    MenuItem12.setVisible(log);
    MenuItem8.setEnabled(!log);
    MenuItem18.setChecked(ini.readBool(kSettaggi, "alarm", false));
    MenuItem15.setChecked(ini.readBool(kSettaggi, "comportopt", false));
    MenuItem14.setChecked(ini.readBool(kSettaggi, "Mph", false));
    MenuItem17.setChecked(ini.readBool(kSettaggi, "english", false));
    if (ini.readBool(kSettaggi, "autos", false)) {
        Image2.setVisible(true);
        state.LastMatchedGantry = -1;
    }
}

void TForm1::ApplyTexts() {
    const Captions c = captionsFor(englishOn(), mphOn());
    Label3.setText(c.Label3);
    Label7.setText(c.Label7);
    Label8.setText(c.Label8);
    Label11.setText(c.Label11);
    Label9.setText(c.Label9);
    Label10.setText(c.Label10);
}

void TForm1::Timer1Timer() {
    runHandler([this] { monitor_.monitorTick(); });
}

void TForm1::MenuItem14Click() {
    SettingsFile ini = SettingsFile::open(settingsPath());
    const bool mph = MenuItem14.checked();
    ini.writeBool(kSettaggi, "Mph", mph);
    if (IsWholeNumberText(maxspeed.text())) {
        const std::int32_t limit = convertSpeedLimit(*parseWholeNumber(maxspeed.text()), mph);
        ini.writeInteger(kSettaggi, "velmax", limit);
        maxspeed.setText(std::to_string(limit));
    }
    ApplyTexts();
    MenuItem14.refresh();
}

void TForm1::MenuItem17Click() {
    SettingsFile ini = SettingsFile::open(settingsPath());
    ini.writeBool(kSettaggi, "english", MenuItem17.checked());
    ApplyTexts();
    platform_.dialogs.message(texts::kLanguageCaption.pick(englishOn()), texts::kLanguageText.pick(englishOn()),
                              Buttons::Ok);
    MenuItem17.refresh();
}

void TForm1::chooseMenuItem(MenuItem& item) {
    if (&item == &MenuItem14) {
        item.setChecked(!item.checked());
        runHandler([this] { MenuItem14Click(); });
    } else if (&item == &MenuItem17) {
        item.setChecked(!item.checked());
        runHandler([this] { MenuItem17Click(); });
    }
}

void TForm1::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const SpeedLimitError& e) {
        if (limitErrorReported_ && reportedLimitRevision_ == maxspeed.revision()) return;
        limitErrorReported_ = true;
        reportedLimitRevision_ = maxspeed.revision();
        platform_.dialogs.reportError(e.what());
    } catch (const std::exception& e) {
        platform_.dialogs.reportError(e.what());
    }
}

bool TForm1::fixFromDriver(GpsFix&) { return false; }  // the GPS service comes with the devices

int TForm1::findPassedGantry() { return sectavel::findPassedGantry(gantries, state.Fix, state.LastMatchedGantry); }

double TForm1::distanceToNextGantry() { return sectavel::distanceToNextGantry(gantries, state.Fix); }

// Seams: the section events, the journey log and the source control are their own modules.
void TForm1::enterSection() {}
void TForm1::leaveSection() {}
void TForm1::writeJourneyRecord() {}
void TForm1::StartSource() {}
std::string TForm1::startFields(double, double, double) { return {}; }

}  // namespace sectavel
