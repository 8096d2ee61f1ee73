// Start-up and the orderly end of the program: the source mode and keep-alive pace chosen at
// start-up; at exit the settings saved, the pending journey record written and the source closed,
// also when the settings file cannot be written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "journal/JourneyRecord.h"

namespace sectavel {
namespace {

using Strings = std::vector<std::string>;

class StartupShutdownTest : public ModelTest {
protected:
    // Drives into a monitored section (automatic search off: the section runs from START).
    void driveAMonitoredStretch() {
        form->start_btClick();
        startRoad();
        driveTo(2.0);
        ASSERT_TRUE(form->state.MonitoringActive);
        ASSERT_FALSE(form->state.PendingRecord.empty());
        ASSERT_FALSE(form->Label1.text().empty());
    }
};

TEST_F(StartupShutdownTest, SourceModeAndKeepAlivePaceAreChosenAtStartUp) {
    struct Case {
        bool library;
        const char* settings;
        bool gpsService;
    } cases[] = {
        {true, "", true},
        {true, "[settaggi]\ncomportopt=1\n", false},
        {false, "[settaggi]\ncomportopt=0\n", false},
    };
    devices.power.timeouts = {0, 0, 60};  // the screen goes off after a minute
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        devices.gps.present = c.library;
        writeSettings(c.settings);
        create();
        EXPECT_EQ(form->GpsLibraryLoaded, c.library);
        EXPECT_EQ(form->MenuItem15.visible(), c.library);
        EXPECT_EQ(form->state.UseGpsDriver, c.gpsService);
        EXPECT_EQ(form->comport.visible(), !c.gpsService);
        EXPECT_EQ(form->Label2.visible(), !c.gpsService);
        EXPECT_EQ(form->Timer2.interval(), 59'400u);
        EXPECT_FALSE(form->Timer2.enabled());
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_EQ(form->close_bt.imageName(), "close");
        EXPECT_EQ(form->savepos_bt.imageName(), "savepos");
        EXPECT_EQ(form->stop_bt.imageName(), "stop");
        EXPECT_EQ(devices.power.requests, 0);
    }
}

TEST_F(StartupShutdownTest, ExitSavesLimitAndPortOnlyWhenValid) {
    struct Case {
        const char* limit;
        const char* port;
        bool autos;
        const char* velmax;
        const char* comport;
    } cases[] = {
        {"110", "5", true, "110", "5"},
        {"", "", false, "120", "3"},
        {"12.5", "x", true, "120", "3"},
        {"-90", "07", false, "120", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " / " + c.port);
        writeSettings("[settaggi]\nvelmax=120\ncomport=3\nautos=0\n");
        create();
        form->maxspeed.setText(c.limit);
        form->comport.setText(c.port);
        if (c.autos) form->chooseMenuItem(form->MenuItem3);
        form->FormDestroy();
        EXPECT_EQ(stored("velmax"), c.velmax);
        EXPECT_EQ(stored("comport"), c.comport);
        EXPECT_EQ(stored("autos"), c.autos ? "1" : "0");
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

TEST_F(StartupShutdownTest, ExitInsideASectionWritesThePendingRecordAndClosesThePort) {
    struct Case {
        const char* name;
        void (TForm1::*leave)();  // how the user leaves; the event loop then destroys the window
    } cases[] = {{"exit button", &TForm1::close_btClick}, {"close box", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        sound.played.clear();
        devices.receiver.calls.clear();
        devices.serial.calls.clear();
        writeSettings("[settaggi]\nenglish=1\nlog=1\n");
        create();
        driveAMonitoredStretch();
        const std::string average = form->Label1.text();
        if (c.leave != nullptr) (form.get()->*c.leave)();
        form->FormDestroy();

        const auto logs = entries("logs");
        ASSERT_EQ(logs.size(), 1u);
        const StringArray f = recordFields(logs[0].second);
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[5], average);
        EXPECT_EQ(f[6], "2");
        EXPECT_EQ(devices.receiver.calls, (Strings{"start", "stop"}));
        EXPECT_EQ(devices.serial.calls.back(), "close");
        EXPECT_FALSE(devices.serial.isOpen);
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_FALSE(devices.power.held);
        EXPECT_FALSE(form->Timer2.enabled());
        EXPECT_EQ(form->gantries.size(), 0u);
        // Nothing is announced on the way out.
        EXPECT_EQ(soundsPlayed(), Strings{"start.WAV"});
    }
}

TEST_F(StartupShutdownTest, ExitWithTheGpsServiceClosesIt) {
    devices.gps.present = true;
    create();
    form->start_btClick();
    ASSERT_TRUE(devices.gps.open);
    form->chooseMenuItem(form->MenuItem2);  // "Esci"
    form->FormDestroy();
    EXPECT_FALSE(devices.gps.open);
    EXPECT_TRUE(devices.serial.calls.empty());
    EXPECT_FALSE(devices.power.held);
}

TEST_F(StartupShutdownTest, ExitWithoutAStartClosesNothingAndSavesTheSettings) {
    create();
    form->FormDestroy();
    EXPECT_TRUE(devices.receiver.calls.empty());
    EXPECT_FALSE(devices.serial.isOpen);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(stored("velmax"), "130");
    EXPECT_EQ(stored("comport"), "7");
    EXPECT_EQ(stored("autos"), "0");
    EXPECT_TRUE(entries("logs").empty());
}

// Saving the settings at exit fails; the journey record and the port must not suffer for it.
TEST_F(StartupShutdownTest, SettingsThatCannotBeSavedAtExitAreReportedAndTheRestGoesOn) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    driveAMonitoredStretch();
    const std::string settings = settingsText();
    makeSettingsUnwritable();
    // The file can be written again by the time the record is written.
    dialogs.onError = [&](const std::string&) {
        std::filesystem::remove(settingsFile());
        writeSettings(settings);
    };
    form->FormDestroy();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(entries("logs").size(), 1u);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(devices.receiver.calls.back(), "stop");
    EXPECT_EQ(devices.serial.calls.back(), "close");
    EXPECT_FALSE(devices.power.held);
}

TEST_F(StartupShutdownTest, SettingsFileThatCannotBeWrittenAtAllStillLetsTheProgramEnd) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    driveAMonitoredStretch();
    makeSettingsUnwritable();
    form->FormDestroy();
    EXPECT_EQ(dialogs.errors.size(), 2u);  // the settings and the record
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(devices.receiver.calls.back(), "stop");
    EXPECT_EQ(devices.serial.calls.back(), "close");
    EXPECT_FALSE(devices.serial.isOpen);
    EXPECT_FALSE(form->GpsRunning);
}

}  // namespace
}  // namespace sectavel
