// Start-up and the orderly end of the program: the source mode and keep-alive pace chosen at
// start-up; at exit the settings saved, the pending journey record written and the source closed,
// also when the settings file cannot be written.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "app/Texts.h"
#include "journal/JourneyRecord.h"
#include "support/FileSizeLimit.h"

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

// The report of a save that failed at exit is a sentence in the user's language around the
// system's own words: a full storage (the system's text) or a file left as it is (the program's).
TEST_F(StartupShutdownTest, SettingsNotSavedAtExitAreToldInTheUsersLanguage) {
    const std::string file = settingsFile().string();
    const struct {
        const char* flag;
        bool fullStorage;  // else the file has turned unreadable
        std::string told;
    } cases[] = {
        {"0", true, "Impossibile salvare " + file + ": " + std::strerror(EFBIG)},
        {"1", true, "Cannot save " + file + ": " + std::strerror(EFBIG)},
        {"0", false, "Impossibile salvare " + file + ": il file esiste ma non è stato possibile leggerlo, quindi resta com'è"},
        {"1", false, "Cannot save " + file + ": the file exists but could not be read, so it is left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        std::filesystem::remove_all(settingsFile());
        writeSettings(std::string("[settaggi]\nvelmax=130\nenglish=") + c.flag + "\n");
        dialogs.errors.clear();
        create();
        form->maxspeed.setText("110");
        if (c.fullStorage) {
            testing::FileSizeLimit full(settingsText().size());
            form->FormDestroy();
        } else {
            makeSettingsUnwritable();
            form->FormDestroy();
        }
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_EQ(dialogs.errors[0], c.told);
    }
}

// A settings.ini with a NUL byte in it (storage damage): the program starts with what stands before
// it, says so once, and writes nothing over the file, neither for a command nor at exit.
TEST_F(StartupShutdownTest, DamagedSettingsFileIsToldOnceAndNeverWrittenOver) {
    const std::string damaged = std::string("[settaggi]\nenglish=1\nvelmax=110\n\0", 33) + "[logs]\na=b\n";
    writeSettings(damaged);
    create();
    EXPECT_EQ(form->maxspeed.text(), "110");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, texts::kSettingsUnreadable.english);
    form->chooseMenuItem(form->MenuItem18);  // Alarm on/off: its store fails and says so
    EXPECT_EQ(dialogs.errors.size(), 1u);
    form->FormDestroy();
    EXPECT_EQ(settingsText(), damaged);
    EXPECT_EQ(dialogs.errors.size(), 1u);  // nothing more said of the file at exit
    for (std::size_t i = 1; i < dialogs.shown.size(); ++i) EXPECT_NE(dialogs.shown[i].text, dialogs.shown[0].text);
}

// A save cut short by a kill or a power cut leaves its temporary file; the next start removes it,
// and nothing else.
TEST_F(StartupShutdownTest, TemporaryFilesOfADeadRunAreRemovedAtStart) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
    std::filesystem::create_directory(folder.path() / "logs");
    const std::filesystem::path stale[] = {folder.path() / (".settings.ini." + dead + ".4.tmp"),
                                           folder.path() / "logs" / (".SectavelLog.htm." + dead + ".0.tmp")};
    const std::filesystem::path kept[] = {folder.path() / (".settings.ini." + alive + ".0.tmp"),
                                          folder.path() / "my notes.tmp"};
    for (const auto& file : stale) std::ofstream(file) << "[settaggi]\nvel";
    for (const auto& file : kept) std::ofstream(file) << "x";
    create();
    for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

}  // namespace
}  // namespace sectavel
