// The commands of the "Menu" and "options" menus and of the buttons beside START and STOP:
// automatic search, the alarm switch, the COM-port option, saving the car's position as a gantry
// of the user's own, leaving the program, and how each reports a settings file it cannot write.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "app/Texts.h"

namespace sectavel {
namespace {

using Strings = std::vector<std::string>;

// Runs menu and button commands against the form that ModelTest supplies and checks three results:
// the form's state, the message boxes recorded in dialogs, and the text of settings.ini. Settings
// that the form has to find at start are written before create(). Tests that need a position then
// press START, call startRoad() and drive, because the commands work on the fix held in
// form->state. Table-driven tests reuse one fixture for all their rows, so they call create()
// again for each row and reset what the row before left in dialogs, the file or the running
// source.
class CommandsTest : public ModelTest {};

// --- Auto Search -------------------------------------------------------------------------------

TEST_F(CommandsTest, AutoSearchSwitchesTheSectionAndThePicture) {
    // The four rows are both directions of the switch, stopped and running. Monitoring ends up
    // active only in the row where a source runs and the search has just been turned off; turning
    // it off while stopped starts nothing.
    struct Case {
        const char* name;
        bool autosBefore, running;
        bool autosAfter, monitoringAfter;
        const char* picture;
    } cases[] = {
        {"on while stopped", false, false, true, false, "splash"},
        {"off while stopped", true, false, false, false, "splash"},
        {"on while a drive is monitored", false, true, true, false, "ledGrigio"},
        {"off while searching", true, true, false, true, "ledGrigio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row leaves autos=1 in the file and the third needs the search off at start,
        // so the file is removed before each row.
        std::filesystem::remove(settingsFile());
        if (c.autosBefore) writeSettings("[settaggi]\nautos=1\n");
        create();
        // 5 is only a value other than -1, so that the reset made by switching the search on can
        // be seen.
        form->state.LastMatchedGantry = 5;
        if (c.running) form->start_btClick();
        // Taken after START, so the comparison below covers the menu command alone and not what
        // starting may have written.
        const std::string before = settingsText();

        form->chooseMenuItem(form->MenuItem3);

        EXPECT_EQ(form->autoSearchOn(), c.autosAfter);
        EXPECT_EQ(form->Image2.visible(), c.autosAfter);
        EXPECT_EQ(form->state.MonitoringActive, c.monitoringAfter);
        if (c.autosAfter) {
            EXPECT_EQ(form->state.LastMatchedGantry, -1);  // every gantry may be found again
        }
        EXPECT_EQ(form->Image1.imageName(), c.picture);
        EXPECT_EQ(form->state.StatusPictureName, c.picture);
        EXPECT_EQ(settingsText(), before);  // kept only at exit
        EXPECT_TRUE(dialogs.shown.empty());
        if (c.running) form->stop_btClick();
    }
}

// With the search on, the picture is one whose name begins with "radar_88_88 ". Switching the
// search off must replace it at once with the grey LED, and driving on from 1.0 to 1.5 must turn
// that LED green, which shows that the measurement began at the switch without another START.
TEST_F(CommandsTest, AutoSearchOffWhileSearchingMonitorsTheDriveFromThere) {
    writeSettings("[settaggi]\nautos=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.0);
    ASSERT_TRUE(form->Image1.imageName().starts_with("radar_88_88 "));
    form->chooseMenuItem(form->MenuItem3);
    EXPECT_EQ(form->Image1.imageName(), "ledGrigio");
    driveTo(1.5);
    EXPECT_EQ(form->Image1.imageName(), "ledVerde");  // the LED follows the average now
}

// --- Alarm on/off ------------------------------------------------------------------------------

TEST_F(CommandsTest, AlarmSwitchStoresTheStateAndSaysSo) {
    // Both languages are combined with both stored states. The expected state is the opposite of
    // the stored one: alarm=0 gives on, a stored "1" and the "On" text; alarm=1 gives off, "0" and
    // the "Off" text.
    struct Case {
        const char* settings;
        bool on;
        const char* text;
    } cases[] = {
        {"[settaggi]\nenglish=1\nalarm=0\n", true, "Alarm Speed limit On"},
        {"[settaggi]\nenglish=1\nalarm=1\n", false, "Alarm Speed limit Off"},
        {"[settaggi]\nenglish=0\nalarm=0\n", true, "Allarme superamento velocità attivato!"},
        {"[settaggi]\nenglish=0\nalarm=1\n", false, "Allarme superamento velocità disattivato!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The check below wants exactly one box, so those of the previous row must go first.
        dialogs.shown.clear();
        writeSettings(c.settings);
        create();
        form->chooseMenuItem(form->MenuItem18);
        EXPECT_EQ(form->alarmOn(), c.on);
        // Read from the file straight after the click: unlike the automatic search, this option is
        // saved at once.
        EXPECT_EQ(stored("alarm"), c.on ? "1" : "0");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Alarm");
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(dialogs.shown[0].buttons, Buttons::Ok);
    }
}

// --- Set ComPort -------------------------------------------------------------------------------

TEST_F(CommandsTest, SetComPortIsRefusedWhileASourceRuns) {
    struct Case {
        const char* settings;
        const char* text;
    } cases[] = {
        {"[settaggi]\nenglish=1\n", "First press the STOP button"},
        {"[settaggi]\nenglish=0\n", "Premere prima il tasto STOP"},
    };
    // The menu item is visible only when the GPS library is present; without it there would be no
    // choice to refuse.
    devices.gps.present = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.shown.clear();
        writeSettings(c.settings);
        create();
        ASSERT_TRUE(form->MenuItem15.visible());
        form->start_btClick();
        form->chooseMenuItem(form->MenuItem15);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Com Port Setting");
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_FALSE(form->MenuItem15.checked());
        EXPECT_TRUE(form->state.UseGpsDriver);
        EXPECT_FALSE(form->comport.visible());
        // A refusal must leave the key out of the file altogether; even a stored "0" would count
        // as a change.
        EXPECT_EQ(stored("comportopt"), "<absent>");
        // Ends this row's run, so that the next row can write its settings and create its form
        // with nothing running.
        form->stop_btClick();
    }
}

TEST_F(CommandsTest, SetComPortSwitchesTheSourceWhenStopped) {
    devices.gps.present = true;
    create();
    ASSERT_TRUE(form->state.UseGpsDriver);
    ASSERT_FALSE(form->comport.visible());
    ASSERT_FALSE(form->Label2.visible());

    // First press, from the GPS service to the port. The check mark, the stored option, the source
    // flag and the two port controls must all change together.
    form->chooseMenuItem(form->MenuItem15);
    EXPECT_TRUE(form->MenuItem15.checked());
    EXPECT_EQ(stored("comportopt"), "1");
    EXPECT_FALSE(form->state.UseGpsDriver);
    EXPECT_TRUE(form->comport.visible());
    EXPECT_TRUE(form->Label2.visible());
    form->start_btClick();
    // No comport key was written, so the port is the default 7. The list is compared whole and in
    // order: the port is closed before it is opened, and set up last.
    EXPECT_EQ(devices.serial.calls, (Strings{"close", "open com7:", "setup"}));
    EXPECT_FALSE(devices.gps.open);
    // The option is refused while a source runs, so the second press below needs this STOP.
    form->stop_btClick();

    // Second press, back to the GPS service. The option is then stored as "0", not removed from
    // the file.
    form->chooseMenuItem(form->MenuItem15);
    EXPECT_FALSE(form->MenuItem15.checked());
    EXPECT_EQ(stored("comportopt"), "0");
    EXPECT_TRUE(form->state.UseGpsDriver);
    EXPECT_FALSE(form->comport.visible());
    form->start_btClick();
    EXPECT_TRUE(devices.gps.open);
    EXPECT_TRUE(dialogs.shown.empty());
}

// The test writes no settings itself, so the option seen after restart() is the one the click
// stored.
TEST_F(CommandsTest, OptionIsKeptAcrossARestart) {
    devices.gps.present = true;
    create();
    form->chooseMenuItem(form->MenuItem15);
    restart();
    EXPECT_TRUE(form->MenuItem15.checked());
    EXPECT_FALSE(form->state.UseGpsDriver);
    EXPECT_TRUE(form->comport.visible());
}

// devices.gps.present is left unset here, unlike in the tests before. Even comportopt=0, which
// would otherwise select the GPS service, must end with the port in use and its controls shown,
// and the menu item is hidden because there is nothing to choose.
TEST_F(CommandsTest, WithoutTheGpsLibraryThePortIsTheSourceWhateverTheOption) {
    for (const char* option : {"0", "1"}) {
        SCOPED_TRACE(option);
        writeSettings(std::string("[settaggi]\ncomportopt=") + option + "\n");
        create();
        EXPECT_FALSE(form->MenuItem15.visible());
        EXPECT_FALSE(form->state.UseGpsDriver);
        EXPECT_TRUE(form->comport.visible());
        EXPECT_TRUE(form->Label2.visible());
    }
}

// --- Save position -----------------------------------------------------------------------------

// A saved row: longitude and latitude with six decimals and a point, a whole heading 0..359, kind 1.
const std::regex kSavedRow(R"(-?\d+\.\d{6};-?\d+\.\d{6};\d{1,3};1)");

TEST_F(CommandsTest, SavePositionStoresTheFixAsAStartGantry) {
    // The heading is the course rounded to a whole degree and kept within 0 to 359. 89.5 rounds up
    // to 90 and 359.4 down to 359, while 359.6 rounds to 360, which is stored as 0.
    struct Case {
        double course;
        const char* heading;
    } cases[] = {{90.0, "90"}, {89.5, "90"}, {0.4, "0"}, {180.0, "180"}, {359.4, "359"}, {359.6, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.course);
        dialogs.shown.clear();
        // Writing the whole file anew also drops the row saved by the previous case, so exactly
        // one entry is expected each time.
        writeSettings("[settaggi]\nenglish=1\n");
        create();
        form->start_btClick();
        road.course = c.course;
        startRoad();
        driveSeconds(3);
        // The fix is read before the command runs, so that the stored row is compared with the
        // position the car had when the button was pressed.
        const double lat = form->state.Fix.latitude, lon = form->state.Fix.longitude;

        form->savepos_btClick();

        const auto positions = entries("positions");
        ASSERT_EQ(positions.size(), 1u);
        const std::string& row = positions[0].second;
        EXPECT_TRUE(std::regex_match(row, kSavedRow)) << row;
        const StringArray f = recordFields(row);
        ASSERT_EQ(f.size(), 4u);
        // Longitude comes first in a row. Rounding to six decimals moves a value by at most
        // 0.0000005, so a tolerance of 1e-6 accepts the rounding and little else.
        EXPECT_NEAR(std::stod(f[0]), lon, 1e-6);
        EXPECT_NEAR(std::stod(f[1]), lat, 1e-6);
        EXPECT_EQ(f[2], c.heading);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Save position");
        EXPECT_EQ(dialogs.shown[0].text, texts::kSavePosDone.english);
        form->stop_btClick();
    }
}

TEST_F(CommandsTest, SavedPositionIsAGantryAfterTheNextStart) {
    // autos=1 matters for the second run: the automatic search is what has to find the saved row
    // and start the monitoring.
    writeSettings("[settaggi]\nenglish=1\nautos=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.0);
    form->chooseMenuItem(form->MenuItem5);  // the menu item is the same command as the button
    ASSERT_EQ(entries("positions").size(), 1u);
    form->stop_btClick();

    restart();
    // Rows from [positions] come before the built-in ones, so the only saved row must be number 0,
    // with its text unchanged.
    EXPECT_EQ(form->gantries.row(0), entries("positions")[0].second);
    form->start_btClick();
    startRoad();
    // The row was saved at 1.0, so driving to 1.1 takes the car just past it.
    driveTo(1.1);
    EXPECT_EQ(lastBanner(), "Identified start plant. Speed Monitoring Launched!");
    EXPECT_TRUE(form->state.MonitoringActive);
}

TEST_F(CommandsTest, SavePositionWithoutAUsableFixSavesNothing) {
    struct Case {
        const char* name;
        bool english;
        // The functions capture the fixture and not a form, so each one works on the form that
        // create() has just made for its own row.
        std::function<void()> prepare;
    } cases[] = {
        {"no source running", true, [] {}},
        {"weak signal", true,
         [this] {
             form->start_btClick();
             startRoad();
             pass("8.0");
         }},
        {"no position", false,
         [this] {
             form->start_btClick();
             clock.advanceMs(1000);
             // A GSA sentence reports the fix mode, the satellites used and the precision, but no
             // coordinates. The receiver has therefore delivered data while there is still no
             // position to save.
             form->receiver.offer(testing::gsaSentence("1.0") + "\r\n");
             form->Timer1Timer();
         }},
        {"after STOP", true,
         [this] {
             form->start_btClick();
             startRoad();
             driveSeconds(3);
             // A good fix was received before STOP; it must not be saved once the source has
             // stopped.
             form->stop_btClick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        writeSettings(c.english ? "[settaggi]\nenglish=1\n" : "[settaggi]\nenglish=0\n");
        create();
        c.prepare();
        // Taken after prepare(), so only a change made by the save command itself would fail the
        // comparison.
        const std::string before = settingsText();
        form->savepos_btClick();
        EXPECT_EQ(settingsText(), before);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown.back().caption, c.english ? "Save position" : "Salva posizione");
        EXPECT_EQ(dialogs.shown.back().text, texts::kSavePosNoFix.pick(c.english));
        // Only the weak-signal and no-position rows still have a source running at this point.
        if (form->GpsRunning) form->stop_btClick();
    }
}

// Two places a kilometre apart saved within one second (the clock has not moved on) get keys
// of their own.
TEST_F(CommandsTest, PositionsSavedWithinOneSecondAreBothKept) {
    create();
    form->start_btClick();
    startRoad();
    driveSeconds(3);
    form->savepos_btClick();
    // The fix is moved by hand because driving there would advance the clock. One kilometre is
    // also well beyond the 200 m within which a second row of the same direction is refused.
    form->state.Fix.longitude = road.longitudeAt(carKm() + 1.0);
    form->savepos_btClick();
    const auto positions = entries("positions");
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_NE(positions[0].first, positions[1].first);
    EXPECT_NE(positions[0].second, positions[1].second);
}

// Save position stores nothing, and says so, where a row of the same direction already lies
// within 200 m: one saved a moment ago, one of the user's rows read at start, a built-in one.
TEST_F(CommandsTest, SavePositionNearAGantryOfTheSameDirectionSavesNothing) {
    // 0.15 and 0.25 km lie on either side of the 200 m limit, and course 270 is the opposite
    // direction at the same spot, which may be saved. A negative kmOn means there is no first
    // press: the nearby row then comes from the file, and it counts although its kind is 0 and not
    // the 1 of a saved position.
    struct Case {
        const char* name;
        std::string positions;  // [positions] at start
        double kmOn;            // where the second press is, from the first
        double course;          // of the car at the second press
        bool english;
        bool secondSaved;
    } cases[] = {
        {"pressed twice", "", 0.0, 90.0, true, false},
        {"pressed again 150 m on", "", 0.15, 90.0, false, false},
        {"pressed again 250 m on", "", 0.25, 90.0, true, true},
        {"pressed again for the other carriageway", "", 0.0, 270.0, true, true},
        {"an imported row 30 m on", "osm-1=" + gantryRow(road.longitudeAt(0.03), road.latitude, 90, 0) + "\n", -1, 90.0,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        writeSettings(std::string("[settaggi]\nenglish=") + (c.english ? "1" : "0") + "\n[positions]\n" + c.positions);
        create();
        form->start_btClick();
        road.course = 90.0;
        startRoad();
        // One block and one timer tick give a fix without driving on, so the distances in the
        // table are measured from km 0.
        form->receiver.offer(receiverBlock());
        form->Timer1Timer();  // the car is at km 0
        ASSERT_EQ(form->state.Fix.signal, 50);
        // 0 in the first four rows and 1 in the last, where the imported row is already in the
        // section.
        const std::size_t before = entries("positions").size();
        if (c.kmOn >= 0) {
            form->savepos_btClick();  // the first press, at km 0
            ASSERT_EQ(entries("positions").size(), before + 1);
            // Only the fix is changed; the simulated car stays where it is. The command has to
            // judge by the fix.
            form->state.Fix.longitude = road.longitudeAt(c.kmOn);
            form->state.Fix.course = c.course;
        }
        // Includes the first press, so an unchanged file shows that the second press wrote
        // nothing.
        const std::string file = settingsText();

        form->savepos_btClick();

        ASSERT_FALSE(dialogs.shown.empty());
        if (c.secondSaved) {
            // One entry from each press: with none at the start, the 250 m row ends with 2.
            EXPECT_EQ(entries("positions").size(), before + 2);
            EXPECT_EQ(dialogs.shown.back().text, texts::kSavePosDone.pick(c.english));
        } else {
            EXPECT_EQ(settingsText(), file);
            EXPECT_EQ(dialogs.shown.back().caption, c.english ? "Save position" : "Salva posizione");
            EXPECT_EQ(dialogs.shown.back().text, texts::kSavePosNear.pick(c.english));
        }
        form->stop_btClick();
    }
}

// A built-in gantry counts like a row of the user's own.
TEST_F(CommandsTest, SavePositionAtABuiltInGantrySavesNothing) {
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    clock.advanceMs(1000);
    // 100 m before the first built-in start row, driving along its heading (113 degrees).
    form->receiver.offer(testing::fixBlock(44.353326, 11.816902, 110.0, 113.0));
    form->Timer1Timer();
    form->savepos_btClick();
    // Built-in rows are not stored in the file, so the section stays empty although the command
    // found a gantry nearby.
    EXPECT_TRUE(entries("positions").empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, texts::kSavePosNear.english);
}

TEST_F(CommandsTest, SavedRowKeepsItsPointsInACommaLocale) {
    testing::LocaleGuard numeric(LC_NUMERIC);
    create();
    form->start_btClick();
    startRoad();
    driveSeconds(3);
    // The locale is switched only after the drive, so the save is what runs with a decimal comma.
    // A row written with that comma would not match kSavedRow, which accepts only points. Where
    // the locale is not installed the test is skipped, since it could prove nothing.
    if (!testing::useItalian(numeric)) GTEST_SKIP() << "no Italian locale installed";
    form->savepos_btClick();
    const auto positions = entries("positions");
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_TRUE(std::regex_match(positions[0].second, kSavedRow)) << positions[0].second;
}

// --- leaving -------------------------------------------------------------------------------------

TEST_F(CommandsTest, ExitButtonStopsTheTickAndEndsTheProgram) {
    create();
    form->start_btClick();
    // START may already have run pending events, so the count is taken here and only the increase
    // made by the exit button is checked.
    const int pumped = pump.calls;
    form->close_btClick();
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_GT(pump.calls, pumped);  // pending events run before the end
    EXPECT_TRUE(form->terminated());
}

TEST_F(CommandsTest, EsciEndsTheProgram) {
    create();
    EXPECT_FALSE(form->terminated());
    form->chooseMenuItem(form->MenuItem2);
    EXPECT_TRUE(form->terminated());
}

// Leaving while a section is being measured ends it: the exit button and "Esci" ask first, and
// only Yes leaves; with nothing measured they leave without a question.
TEST_F(CommandsTest, LeavingDuringASectionAsksAndOnlyYesLeaves) {
    // The question is compared with its English text, so the language is set. The file is written
    // once and serves both passes of the loop.
    writeSettings("[settaggi]\nenglish=1\n");
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "exit button" : "Esci");
        create();
        form->start_btClick();
        startRoad();
        driveTo(1.0);
        // The question depends on a section being measured; if the drive had not begun one, the
        // checks below would say nothing about it.
        ASSERT_TRUE(form->state.MonitoringActive && form->state.Tracking);
        const auto leave = [&] { byButton ? form->close_btClick() : form->chooseMenuItem(form->MenuItem2); };
        // The drive may have shown boxes of its own, so the question is counted from here.
        const std::size_t before = dialogs.shown.size();
        // After No, everything must go on as before: the source, the timer and the program. The
        // same action is then repeated with Yes on the same form.
        dialogs.answers = {Answer::No};
        leave();
        ASSERT_EQ(dialogs.shown.size(), before + 1);
        EXPECT_EQ(dialogs.shown.back().caption, "Exit");
        EXPECT_EQ(dialogs.shown.back().text, "A section is being measured. Leave and end it?");
        EXPECT_EQ(dialogs.shown.back().buttons, Buttons::YesNo);
        EXPECT_FALSE(form->terminated());
        EXPECT_TRUE(form->GpsRunning);
        EXPECT_TRUE(form->Timer1.enabled());
        dialogs.answers = {Answer::Yes};
        leave();
        EXPECT_TRUE(form->terminated());
        // The form has terminated, so it is taken down here before create() makes the next one.
        form->FormDestroy();
        form.reset();
    }
    // Stopped: no question.
    create();
    // This form was never started, so the exit button must end the program without adding a box.
    const std::size_t before = dialogs.shown.size();
    form->close_btClick();
    EXPECT_EQ(dialogs.shown.size(), before);
    EXPECT_TRUE(form->terminated());
}

// --- About and the pressed look ----------------------------------------------------------------

TEST_F(CommandsTest, AboutIsLaidOverTheMainWindowWhereverTheViewSaysItStands) {
    // Stands in for the view and returns whatever bounds holds at the time of the call, so the
    // test can move the main window between two openings.
    struct Place : WindowGeometry {
        std::optional<WindowBounds> mainWindowBounds() const override { return bounds; }
        std::optional<WindowBounds> bounds;
    } place;
    create();
    form->setWindowGeometry(&place);
    place.bounds = WindowBounds{300, 200, 480, 420};
    form->chooseMenuItem(form->MenuItem6);
    EXPECT_TRUE(form->Form2.visible());
    EXPECT_EQ(form->Form2.Form2.bounds(), (WindowBounds{300, 200, 480, 420}));
    form->Form2.Close();
    // The second opening must show the new place and size, so the bounds have to be asked for each
    // time the box opens and not remembered from the first time.
    place.bounds = WindowBounds{10, 20, 240, 210};  // moved and made smaller
    form->chooseMenuItem(form->MenuItem6);
    EXPECT_EQ(form->Form2.Form2.bounds(), (WindowBounds{10, 20, 240, 210}));
}

TEST_F(CommandsTest, PictureButtonsLookPressedWhileDownAndTheExitAndSaveButtonsRedrawAtOnce) {
    create();
    // Pointers to members let one table name the buttons; each is applied to the form to reach the
    // actual picture.
    struct Case {
        Picture TForm1::*button;
        const char* plain;
        bool redrawnAtOnce;
    };
    const Case cases[] = {{&TForm1::start_bt, "start", false},
                          {&TForm1::stop_bt, "stop", false},
                          {&TForm1::close_bt, "close", true},
                          {&TForm1::savepos_bt, "savepos", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        Picture& button = (*form).*c.button;
        const int pumped = pump.calls;
        form->buttonDown(button);
        EXPECT_EQ(button.imageName(), std::string(c.plain) + "_d");
        form->buttonUp(button);
        EXPECT_EQ(button.imageName(), c.plain);
        // A button that redraws at once runs pending events twice, once on going down and once on
        // coming up. START and STOP change their picture without running them at all.
        EXPECT_EQ(pump.calls - pumped, c.redrawnAtOnce ? 2 : 0);
    }
}

// --- a settings file that cannot be written ------------------------------------------------------

TEST_F(CommandsTest, SettingsFileThatCannotBeWrittenIsReported) {
    // The failure is expected in dialogs.errors and not among the ordinary boxes, so messages is 0
    // in these rows: the alarm switch, for one, must not announce a state it could not store.
    struct Case {
        const char* name;
        MenuItem TForm1::*item;
        std::size_t messages;  // message boxes shown before the failure
    } cases[] = {
        {"Alarm on/off", &TForm1::MenuItem18, 0},
        {"Kmh-Mph", &TForm1::MenuItem14, 0},
        {"English-Italian", &TForm1::MenuItem17, 0},
        {"Record Log", &TForm1::MenuItem8, 0},
        {"Set ComPort", &TForm1::MenuItem15, 0},
    };
    devices.gps.present = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        dialogs.errors.clear();
        makeSettingsUnwritable();
        create();
        dialogs.shown.clear();  // the start-up's word on the unreadable file
        form->chooseMenuItem((*form).*c.item);
        EXPECT_EQ(dialogs.errors.size(), 1u);
        EXPECT_EQ(dialogs.shown.size(), c.messages);
        // Clears the path, so that the next row can make the file unwritable afresh.
        std::filesystem::remove(settingsFile());
    }
}

// Like the other option switches, a COM-port option that cannot be stored still applies for this
// run; either way the check mark and the source in use must agree.
TEST_F(CommandsTest, SetComPortThatCannotBeStoredKeepsTheCheckMarkAndTheSourceInStep) {
    devices.gps.present = true;
    makeSettingsUnwritable();
    create();
    // Starting from the GPS service, the click has a source to change. The checks below compare
    // the controls with the source flag, so they hold only if all of them moved together.
    ASSERT_TRUE(form->state.UseGpsDriver);
    form->chooseMenuItem(form->MenuItem15);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(form->MenuItem15.checked(), !form->state.UseGpsDriver);
    EXPECT_EQ(form->comport.visible(), !form->state.UseGpsDriver);
    EXPECT_EQ(form->Label2.visible(), !form->state.UseGpsDriver);
}

TEST_F(CommandsTest, ClearLogThatCannotBeSavedIsReportedAndNotConfirmed) {
    writeSettings("[settaggi]\nenglish=1\n[logs]\na=s;48.1;2.1;48.2;2.2;118;14;e\n");
    create();
    const std::string before = settingsText();
    // The file can no longer be replaced by the time the question is answered.
    dialogs.onMessage = [this](const std::string&) {
        // The real file is set aside and a folder takes its name. A folder is not a regular file,
        // so it reads as unreadable and a write to it throws SettingsWriteError. Doing this while
        // the question is shown lets the command start with a good file and fail only when it
        // saves.
        std::filesystem::rename(settingsFile(), folder.path() / "kept.ini");
        std::filesystem::create_directory(settingsFile());
    };
    // Yes lets the command go on to the deletion, which is the step that has to fail.
    dialogs.answers = {Answer::Yes};
    form->chooseMenuItem(form->MenuItem11);
    dialogs.onMessage = nullptr;
    EXPECT_EQ(dialogs.errors.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);  // the question only, no "All logs deleted"
    // The folder has to go before the file can take back its name; the comparison then shows that
    // the log entry is still there.
    std::filesystem::remove(settingsFile());
    std::filesystem::rename(folder.path() / "kept.ini", settingsFile());
    EXPECT_EQ(settingsText(), before);
}

TEST_F(CommandsTest, SavePositionThatCannotBeWrittenIsReported) {
    create();
    form->start_btClick();
    startRoad();
    driveSeconds(3);
    // Made unwritable only after the drive, so the fix is good and saving is the one step that can
    // fail.
    makeSettingsUnwritable();
    form->savepos_btClick();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());  // no confirmation of a position that was not saved
    // A failed save must not end the drive.
    EXPECT_TRUE(form->GpsRunning);
}

// A journal that cannot be read is not an empty one: no page saying "Logs not found".
TEST_F(CommandsTest, ShowLogsOnAnUnreadableSettingsFileShowsTheErrorAndOpensNoPage) {
    makeSettingsUnwritable();
    create();
    form->chooseMenuItem(form->MenuItem10);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    // The message is in Italian because an unreadable file reads as empty and the english option
    // is off by default.
    EXPECT_EQ(dialogs.errors[0], "Impossibile leggere settings.ini: i logs non possono essere mostrati.");
    EXPECT_TRUE(dialogs.opened.empty());
    // The page must not even be written to disk, besides not being opened.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "logs" / "SectavelLog.htm"));
}

}  // namespace
}  // namespace sectavel
