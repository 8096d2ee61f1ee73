// "Update gantries…" in the window on the offscreen platform, against a local Overpass stand-in:
// the progress box shows what has come, Cancel stops the update with nothing written, and the
// rows found are searched from the next pass while the window runs on. Without libcurl the box
// says what to install.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MessageBoxes.h"
#include "QtTestMain.h"
#include "app/MainWindow.h"
#include "app/qt/GantryUpdateView.h"
#include "app/qt/MainView.h"
#include "app/qt/QtPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/testing/FakeDevices.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/OverpassServer.h"
#include "support/TempFolder.h"

namespace sectavel::qt {
namespace {

// Processes events until the condition holds; fails after a minute (a hung update).
bool waitUntil(const std::function<bool()>& condition) {
    // A steady clock keeps the limit at one minute even if the system time is changed during the
    // run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // The condition and the events run on the same thread, so conditions may read widgets
        // directly. Without this call no progress text, button click or end of an update would be
        // handled while the test waits.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads the bytes unchanged, so comparing two results shows whether the file was touched at all. A
// file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The server and its request log are shared by the whole suite, while the settings folder, devices
// and window belong to one test. Tests that loop over languages call open() once per round and
// must take the window down themselves at the end of each.
class GantryUpdateViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        logFolder_ = new sectavel::testing::TempFolder;
        // The log lies inside logFolder_, so the folder is made before the server and deleted
        // after it.
        server_ = new sectavel::testing::OverpassServer(logFolder_->path() / "requests.jsonl");
    }
    static void TearDownTestSuite() {
        delete server_;
        delete logFolder_;
    }
    void TearDown() override {
        // The view was built on a reference to the form, so it has to go first.
        view.reset();
        form.reset();
    }

    void open(const std::string& mode, bool english) {
        // The file must be complete before FormCreate runs. The temporary stream closes at the end
        // of this statement, which writes everything out. The mode becomes part of the server
        // address and so selects how the server answers.
        std::ofstream(settingsFile()) << "[settaggi]\nvelmax=130\ncomport=7\nenglish=" << (english ? 1 : 0)
                                      << "\n[positions]\nmine=12.000000;45.000000;90;1\n[gantries]\nserver="
                                      << server_->url(mode) << "\n";
        form = std::make_unique<TForm1>(platform, devices.devices);
        view = std::make_unique<MainView>(*form, 2.0);
        dialogs.setOwner(view.get());
        form->FormCreate();
        view->show();
        QApplication::processEvents();
        // Every message box is looked at and answered.
        answerer = std::make_unique<BoxAnswerer>();
        // shotName is read when a box appears, not here, so a test may set it after open().
        answerer->onBox = [this](QMessageBox& box) { keepShot(box, shotName + "-done"); };
        // Each new view has its own update object, so the hook is set again on every open().
        view->gantryUpdate()->onFinished = [this] { ++finished; };
    }
    std::filesystem::path settingsFile() const { return folder.path() / "settings.ini"; }
    QProgressDialog* progress() const { return view->gantryUpdate()->progressBox(); }
    std::string progressText() const {
        // There is no progress box before an update shows one or after it has ended; the text is
        // then empty and a waiting test simply goes on polling.
        auto* label = progress() ? progress()->findChild<QLabel*>() : nullptr;
        return label ? label->text().toStdString() : std::string();
    }

    static sectavel::testing::TempFolder* logFolder_;
    static sectavel::testing::OverpassServer* server_;
    // The order of these members matters: platform holds on to the objects declared above it, form
    // is built on platform and devices, and view on form. Destruction runs the other way round.
    sectavel::testing::TempFolder folder;
    sectavel::testing::SimClock clock;
    sectavel::testing::CountingEventPump pump;
    sectavel::testing::RecordingSoundPlayer sound;
    QtDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, folder.path()};
    sectavel::testing::FakeDeviceSet devices;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MainView> view;
    std::unique_ptr<BoxAnswerer> answerer;
    std::string shotName;
    int finished = 0;
};
sectavel::testing::TempFolder* GantryUpdateViewTest::logFolder_ = nullptr;
sectavel::testing::OverpassServer* GantryUpdateViewTest::server_ = nullptr;

TEST_F(GantryUpdateViewTest, TheProgressBoxShowsWhatCameAndTheNewRowsAreSearchedAtOnce) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Italian");
        // Removes the release marker of the round before, so that the server holds back half of
        // its answer in the second language as well.
        std::filesystem::remove(logFolder_->path() / "requests.jsonl.release");
        open("held/sections.osm", english);
        shotName = english ? "update-en" : "update-it";
        // The caption, its key marked for Alt.
        EXPECT_EQ(view->updateGantriesAction()->text().remove(QLatin1Char('&')).toStdString(),
                  english ? "Update gantries…" : "Aggiorna portali…");

        // The southbound start gantry of the fixture, passed at 100 km/h on its heading.
        GpsFix atGantry{44.559282, 11.329798, 200.0, 100.0, 50};
        // The fix lies about 15 m from the gantry row 11.329620;44.559328 checked below: 0.000046
        // degrees of latitude are 5 m, 0.000178 of longitude 14 m. Rows store longitude first, the
        // fix has latitude first.
        form->state.Fix = atGantry;
        form->state.LastMatchedGantry = -1;
        form->state.PassingLastGantry = false;
        // The baseline: before the update this position matches no gantry, so the match at the end
        // can only come from the new rows.
        ASSERT_EQ(form->findPassedGantry(), kNoPassage);

        view->gantryUpdate()->start({"IT"});
        // Half the answer has come (the server holds the rest): 3 kB of its 5.
        const std::string halfCome = english ? "IT: 3 kB received" : "IT: ricevuti 3 kB";
        ASSERT_TRUE(waitUntil([&] { return progressText() == halfCome; })) << progressText();
        EXPECT_TRUE(progress()->isVisible());
        keepShot(*progress(), shotName + "-progress");

        // Released only after the progress box has been checked; with the whole answer sent, the
        // box could close before the test saw it.
        server_->release();
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_NE(answerer->seen[0].find(english ? "2 sections and 4 gantries found, OpenStreetMap data of 2026-03-01."
                                        : "Trovati 2 tratti e 4 portali, dati OpenStreetMap del 2026-03-01."),
                  std::string::npos)
            << answerer->seen[0];
        EXPECT_NE(answerer->seen[0].find("© OpenStreetMap contributors"), std::string::npos);
        EXPECT_EQ(progress(), nullptr);

        const std::string settings = readFile(settingsFile());
        // The update adds its rows and the chosen area while the driver's own position stays in
        // the file.
        EXPECT_NE(settings.find("mine=12.000000;45.000000;90;1"), std::string::npos);
        EXPECT_NE(settings.find("11.329620;44.559328;200;1"), std::string::npos);
        EXPECT_NE(settings.find("areas=IT"), std::string::npos);
        // The same fix now matches, with no restart and no new FormCreate in between.
        EXPECT_EQ(form->findPassedGantry(), kStartGantry);

        // The waits compare with exactly 1, so the count starts again from 0 for the next
        // language.
        finished = 0;
        answerer.reset();
        view.reset();
        form.reset();
    }
}

TEST_F(GantryUpdateViewTest, CancelStopsTheUpdateAndWritesNothing) {
    open("silent", true);
    const std::string before = readFile(settingsFile());
    const std::size_t rows = form->gantries.size();
    view->gantryUpdate()->start({"IT"});
    // The box has to be on screen before its button can be looked up and clicked.
    ASSERT_TRUE(waitUntil([&] { return progress() && progress()->isVisible(); }));
    auto* cancel = progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text().toStdString(), "Cancel");
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_EQ(answerer->seen.size(), 1u);
    EXPECT_NE(answerer->seen[0].find("Update cancelled."), std::string::npos) << answerer->seen[0];
    EXPECT_NE(answerer->seen[0].find("The gantries are as they were."), std::string::npos) << answerer->seen[0];
    // Byte for byte the same, so not even the chosen area was stored.
    EXPECT_EQ(readFile(settingsFile()), before);
    EXPECT_EQ(form->gantries.size(), rows);
    EXPECT_FALSE(view->gantryUpdate()->running());
}

TEST_F(GantryUpdateViewTest, WithoutLibcurlTheBoxSaysWhatToInstallInTheDriversLanguage) {
    struct Case {
        bool english;
        const char* told;
    };
    for (const Case& c : {Case{false, "L'aggiornamento richiede la libreria libcurl"},
                          Case{true, "The update needs the libcurl library"}}) {
        SCOPED_TRACE(c.told);
        open("ok/sections.osm", c.english);
        const std::string before = readFile(settingsFile());
        // Counted before the start, since the log also holds the requests of earlier tests in the
        // suite.
        const std::size_t requests = server_->requests().size();
        // The window's own update, its client handed a libcurl that is not installed (the view is
        // the window's child, as the menu's own).
        auto* update = new GantryUpdateView(*form, view.get(), [] {
            return std::make_unique<CurlHttpClient>("sectavel-test", "libsectavel-absent-curl.so.4");
        });
        // The hook set in open() belongs to the window's built-in update, so this second one needs
        // its own. It is never deleted here: its parent, the view, does that at view.reset().
        update->onFinished = [this] { ++finished; };
        update->start({"IT"});
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_NE(answerer->seen[0].find(c.told), std::string::npos) << answerer->seen[0];
        EXPECT_NE(answerer->seen[0].find("libcurl4"), std::string::npos) << answerer->seen[0];
        EXPECT_NE(answerer->seen[0].find("libsectavel-absent-curl.so.4"), std::string::npos) << answerer->seen[0];
        EXPECT_EQ(readFile(settingsFile()), before);
        EXPECT_EQ(server_->requests().size(), requests);
        finished = 0;
        answerer.reset();
        view.reset();
        form.reset();
    }
}

// A server's answer whose data date holds a line break would break settings.ini: the window runs
// on, tells the driver in the driver's language, and the file is as it was.
TEST_F(GantryUpdateViewTest, AnAnswerThatCannotBeKeptEndsInABoxAndTheWindowRunsOn) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Italian");
        open("ok/date_with_line_break.osm", english);
        shotName = english ? "update-refused-en" : "update-refused-it";
        const std::string before = readFile(settingsFile());
        view->gantryUpdate()->start({"IT"});
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
        ASSERT_EQ(answerer->seen.size(), 1u);
        EXPECT_NE(answerer->seen[0].find(english ? "The gantries are as they were." : "I portali sono rimasti come prima."),
                  std::string::npos)
            << answerer->seen[0];
        // The box shows the CR and LF of the date as the visible characters \x0d\x0a, not as a
        // line break.
        EXPECT_NE(answerer->seen[0].find("\\x0d\\x0a"), std::string::npos) << "the date shown escaped: " << answerer->seen[0];
        // The whole answer is refused: its gantry rows are not written either, although only the
        // date is at fault.
        EXPECT_EQ(readFile(settingsFile()), before);
        EXPECT_TRUE(view->isVisible());
        finished = 0;
        answerer.reset();
        view.reset();
        form.reset();
    }
}

TEST_F(GantryUpdateViewTest, ClosingTheWindowDuringAnUpdateEndsItsThread) {
    open("silent", false);
    view->gantryUpdate()->start({"IT"});
    // Waits until the request has reached the server, so that the window closes in the middle of a
    // transfer and not before the thread has begun. The empty check must come first, as back()
    // needs at least one request.
    ASSERT_TRUE(waitUntil([&] { return !server_->requests().empty() && server_->requests().back()["path"] == "/silent/api/interpreter"; }));
    view->finish();
    // finish() itself takes the update down, so the pointer is already null here, before TearDown
    // destroys the view.
    EXPECT_EQ(view->gantryUpdate(), nullptr);
    EXPECT_EQ(readFile(settingsFile()).find("osm-"), std::string::npos);
}

}  // namespace
}  // namespace sectavel::qt
