// The main window model: start-up from settings.ini, captions, the unit and language switches,
// and how an error that ends a monitor pass reaches the driver.

#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include "ModelFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/FakeDevices.h"
#include "support/PlatformInFolder.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

class MainWindowTest : public ::testing::Test, protected testing::PlatformInFolder {
protected:
    testing::FakeDeviceSet devices;

    void writeSettings(const std::string& text) { std::ofstream(folder.path() / "settings.ini") << text; }
    std::string settingsText() const {
        std::ifstream in(folder.path() / "settings.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::unique_ptr<TForm1> create() {
        auto form = std::make_unique<TForm1>(platform, devices.devices);
        form->FormCreate();
        return form;
    }
};

TEST_F(MainWindowTest, StartsWithDefaultsWithoutSettingsFile) {
    auto form = create();
    EXPECT_EQ(form->maxspeed.text(), "130");
    EXPECT_EQ(form->comport.text(), "7");
    EXPECT_FALSE(form->englishOn());
    EXPECT_FALSE(form->mphOn());
    EXPECT_FALSE(form->alarmOn());
    EXPECT_FALSE(form->autoSearchOn());
    EXPECT_FALSE(form->MenuItem12.visible());
    EXPECT_TRUE(form->MenuItem8.enabled());
    EXPECT_EQ(form->Label3.text(), "Velocità media Kmh");
    EXPECT_EQ(form->Image1.imageName(), "splash");
    EXPECT_EQ(form->state.StatusPictureName, "splash");
    EXPECT_EQ(form->start_bt.imageName(), "start");
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(form->Timer2.enabled());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.ini"));  // reading creates nothing
}

TEST_F(MainWindowTest, ReadsStoredSettings) {
    struct Case {
        const char* file;
        const char* limit;
        const char* port;
        bool english, mph, autos, log;
    } cases[] = {
        {"[settaggi]\nMph=1\nvelmax=81\n", "81", "7", false, true, false, false},
        {"[settaggi]\nenglish=yes\n", "130", "7", false, false, false, false},
        {"[settaggi]\nenglish=10\nvelmax=abc\ncomport=\n", "130", "7", true, false, false, false},
        {"[settaggi]\nautos=1\nlog=1\ncomport=3\n", "130", "3", false, false, true, true},
    };
    for (const Case& c : cases) {
        writeSettings(c.file);
        auto form = create();
        SCOPED_TRACE(c.file);
        EXPECT_EQ(form->maxspeed.text(), c.limit);
        EXPECT_EQ(form->comport.text(), c.port);
        EXPECT_EQ(form->englishOn(), c.english);
        EXPECT_EQ(form->mphOn(), c.mph);
        EXPECT_EQ(form->autoSearchOn(), c.autos);
        EXPECT_EQ(form->recordingOn(), c.log);
        EXPECT_EQ(form->MenuItem8.enabled(), !c.log);
        if (c.autos) {
            EXPECT_EQ(form->state.LastMatchedGantry, -1);
        }
    }
}

TEST_F(MainWindowTest, CaptionsFollowLanguageAndUnit) {
    writeSettings("[settaggi]\nenglish=1\nMph=1\n");
    auto form = create();
    EXPECT_EQ(form->Label3.text(), "Average Speed Mph");
    EXPECT_EQ(form->Label7.text(), "Dist  next\r\nTutor Mi");
    EXPECT_EQ(form->Label8.text(), "Veloc sugg\r\nto realign");
    EXPECT_EQ(form->Label9.text(), "exit");
}

TEST_F(MainWindowTest, UnitSwitchConvertsAndStoresTheLimit) {
    struct Case {
        const char* limit;
        const char* inMph;
        const char* back;
    } cases[] = {{"130", "81", "130"}, {"110", "68", "109"}, {"80", "50", "81"}, {"25", "16", "26"}, {"0", "0", "0"}};
    for (const Case& c : cases) {
        auto form = create();
        form->maxspeed.setText(c.limit);
        form->chooseMenuItem(form->MenuItem14);
        EXPECT_EQ(form->maxspeed.text(), c.inMph) << c.limit;
        EXPECT_EQ(form->Label3.text(), "Velocità media Mph");
        EXPECT_NE(settingsText().find(std::string("velmax=") + c.inMph), std::string::npos);
        EXPECT_NE(settingsText().find("Mph=1"), std::string::npos);
        form->chooseMenuItem(form->MenuItem14);
        EXPECT_EQ(form->maxspeed.text(), c.back) << c.limit;
    }
    EXPECT_TRUE(dialogs.shown.empty());  // the unit switch says nothing
}

TEST_F(MainWindowTest, UnitSwitchKeepsALimitThatIsNotAWholeNumber) {
    writeSettings("[settaggi]\nvelmax=120\n");
    auto form = create();
    for (const char* bad : {"abc", "-3", "12.5", ""}) {
        form->maxspeed.setText(bad);
        form->chooseMenuItem(form->MenuItem14);
        EXPECT_EQ(form->maxspeed.text(), bad);
        EXPECT_NE(settingsText().find("velmax=120"), std::string::npos);
    }
}

TEST_F(MainWindowTest, LanguageSwitchConfirmsInTheNewLanguage) {
    auto form = create();
    form->chooseMenuItem(form->MenuItem17);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Language Setting");
    EXPECT_EQ(dialogs.shown[0].text, "Current language english");
    EXPECT_EQ(form->Label11.text(), "actual speed");
    EXPECT_NE(settingsText().find("english=1"), std::string::npos);
    form->chooseMenuItem(form->MenuItem17);
    EXPECT_EQ(dialogs.shown[1].caption, "Settaggio Lingua");
    EXPECT_EQ(dialogs.shown[1].text, "Lingua corrente Italiano");
}

TEST_F(MainWindowTest, UnwritableSettingsFileIsReportedAndTheSwitchStillApplies) {
    std::filesystem::create_directory(folder.path() / "settings.ini");  // cannot be replaced by a file
    auto form = create();
    form->chooseMenuItem(form->MenuItem17);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(form->englishOn());  // the item flipped before the command failed
}

TEST_F(MainWindowTest, LimitThatIsNotAWholeNumberIsReportedOnceUntilItChanges) {
    auto form = create();
    form->state.Tracking = true;
    form->state.MonitoringActive = true;
    form->Label1.setText("131");
    form->maxspeed.setText("13O");
    double lat = 44.5;
    auto pass = [&] {
        clock.advanceMs(1000);
        form->receiver.offer(testing::fixBlock(lat += 0.0002, 11.0, 80, 0));
        form->Timer1Timer();
    };
    pass();
    pass();
    pass();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find("13O"), std::string::npos);
    form->maxspeed.setText("13");
    form->maxspeed.setText("13O");
    pass();
    EXPECT_EQ(dialogs.errors.size(), 2u);
    form->maxspeed.setText("130");
    pass();
    EXPECT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(form->Image1.imageName(), "ledRosso");
}

// --- the switches on the road -------------------------------------------------------------------

// A monitored stretch (automatic search off) with the alarm on, driven until the light shows.
class SwitchOnTheRoad : public ModelTest {
protected:
    void driveUntilTheLightShows(const std::string& settings, double kmh) {
        writeSettings("[settaggi]\nalarm=1\n" + settings);
        create();
        road.speedKmh = kmh;
        form->start_btClick();
        startRoad();
        ASSERT_TRUE(driveUntil([this] {
            const std::string& p = form->Image1.imageName();
            return p == "ledVerde" || p == "ledRosso";
        }));
    }
};

// A switch whose settings file cannot be written still applies whole: limit, average and captions
// go over together, and the failed store is reported once.
TEST_F(SwitchOnTheRoad, UnitSwitchAppliesWholeWhenTheFileCannotBeWritten) {
    driveUntilTheLightShows("", 140.0);
    ASSERT_EQ(form->Image1.imageName(), "ledRosso");
    makeSettingsUnwritable();
    form->chooseMenuItem(form->MenuItem14);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(form->mphOn());
    EXPECT_EQ(form->maxspeed.text(), "81");
    EXPECT_NEAR(std::stoi(form->Label1.text()), 140 * 0.62, 2.0);  // the average in mph at once
    EXPECT_EQ(form->Label3.text(), "Velocità media Mph");
    EXPECT_EQ(form->Label7.text(), "Dist  prox\r\nTutor Mi");
    driveSeconds(10);
    EXPECT_EQ(form->Image1.imageName(), "ledRosso");  // 87 mph against 81, not against 130
    EXPECT_EQ(timesPlayed("alarm.wav"), 1);
}

TEST_F(SwitchOnTheRoad, LanguageSwitchAppliesWholeWhenTheFileCannotBeWritten) {
    writeSettings("[settaggi]\n");
    create();
    makeSettingsUnwritable();
    form->chooseMenuItem(form->MenuItem17);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(form->englishOn());
    EXPECT_EQ(form->Label3.text(), "Average Speed Kmh");
    EXPECT_EQ(form->Label11.text(), "actual speed");
    EXPECT_EQ(form->Label9.text(), "exit");
}

// At a unit switch the average on show goes over with the limit, so that the light and the alarm
// compare like with like on every pass: no red light below the limit, no green one above it.
TEST_F(SwitchOnTheRoad, UnitSwitchNeverComparesAverageAndLimitInDifferentUnits) {
    struct Case {
        const char* name;
        const char* settings;
        double kmh;
        const char* light;      // before and after the switch
        const char* limitAfter;
        double averageNow;  // about, right after the switch
    } cases[] = {
        {"below the limit, km/h to mph", "velmax=130\n", 120.0, "ledVerde", "81", 120 * 0.62},
        {"above the limit, mph to km/h", "Mph=1\nvelmax=81\n", 140.0, "ledRosso", "130", 140.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound.played.clear();
        driveUntilTheLightShows(c.settings, c.kmh);
        ASSERT_EQ(form->Image1.imageName(), c.light);
        const int alarms = timesPlayed("alarm.wav");

        form->chooseMenuItem(form->MenuItem14);
        EXPECT_EQ(form->maxspeed.text(), c.limitAfter);
        EXPECT_NEAR(std::stoi(form->Label1.text()), c.averageNow, 3.0);
        for (int second = 0; second < 12; ++second) {
            pass();
            EXPECT_EQ(form->Image1.imageName(), c.light) << "second " << second;
        }
        EXPECT_EQ(timesPlayed("alarm.wav"), alarms);
        EXPECT_TRUE(dialogs.errors.empty());
        form->stop_btClick();
    }
}

}  // namespace
}  // namespace sectavel

namespace sectavel {
namespace {

// Rows written while the program runs (an update of the gantry rows) are searched from the
// next pass; the gantry being passed stays the one matched.
TEST_F(MainWindowTest, ReloadedRowsAreSearchedAndTheGantryBeingPassedStaysMatched) {
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\nosm-1=11.000000;44.000000;0;1\n");
    auto form = create();
    ASSERT_EQ(form->gantries.row(1), "11.000000;44.000000;0;1");
    const std::string credit = "\r\nGantry data © OpenStreetMap contributors, ODbL";
    EXPECT_TRUE(form->Form2.Memo1.text().ends_with(credit));
    const std::string builtinFirst = form->gantries.row(2);
    const std::size_t before = form->gantries.size();

    // Passing the builtin row: after the reload it moves by one (one user row more).
    form->state.LastMatchedGantry = 2;
    form->state.PassingLastGantry = true;
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\nosm-2=11.100000;44.100000;0;1\nosm-3=11.200000;44.200000;0;0\n");
    form->reloadGantryRows();
    EXPECT_EQ(form->gantries.size(), before + 1);
    EXPECT_EQ(form->gantries.row(1), "11.100000;44.100000;0;1");
    EXPECT_EQ(form->gantries.row(static_cast<std::size_t>(form->state.LastMatchedGantry)), builtinFirst);
    EXPECT_TRUE(form->state.PassingLastGantry);

    // Passing a row the update took away: it stays, at the end, for the rest of this run.
    form->state.LastMatchedGantry = 1;
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\n");
    form->reloadGantryRows();
    ASSERT_EQ(static_cast<std::size_t>(form->state.LastMatchedGantry), form->gantries.size() - 1);
    EXPECT_EQ(form->gantries.row(form->gantries.size() - 1), "11.100000;44.100000;0;1");
    EXPECT_EQ(form->gantries.size(), before);
    // No row from OpenStreetMap left: About no longer credits it.
    EXPECT_FALSE(form->Form2.Memo1.text().ends_with(credit));
    EXPECT_EQ(form->Form2.Memo1.text().find("OpenStreetMap contributors"), std::string::npos);
}

TEST_F(MainWindowTest, AboutCreditsGantryDataOnlyWhenRowsFromOpenStreetMapAreInTheList) {
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\n");
    EXPECT_EQ(create()->Form2.Memo1.text().find("Gantry data ©"), std::string::npos);
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\nOSM-5=11.000000;44.000000;0;1\n");
    const std::string text = create()->Form2.Memo1.text();
    EXPECT_EQ(text.find("Gantry data © OpenStreetMap contributors, ODbL"), text.rfind("Gantry data ©"));
    EXPECT_TRUE(text.ends_with("\r\nGantry data © OpenStreetMap contributors, ODbL"));

    // Rows from OpenStreetMap written while the program runs: the credit follows at the reload.
    writeSettings("[positions]\nmine=12.000000;45.000000;90;1\n");
    auto form = create();
    writeSettings("[positions]\nosm-5=11.000000;44.000000;0;1\n");
    form->reloadGantryRows();
    EXPECT_TRUE(form->Form2.Memo1.text().ends_with("\r\nGantry data © OpenStreetMap contributors, ODbL"));
}

}  // namespace
}  // namespace sectavel
