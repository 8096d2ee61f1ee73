// Day and night on the window (offscreen): the choice in the options menu kept in settings.ini,
// the desktop's preference followed, the sun's rule at the car's fix, the colours applied.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "QtTestMain.h"
#include "app/MainWindow.h"
#include "app/qt/LightingControl.h"
#include "app/qt/MainView.h"
#include "app/qt/QtPlatform.h"
#include "lighting/WindowPalette.h"
#include "platform/testing/FakeDevices.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/TempFolder.h"

namespace sectavel::qt {
namespace {

QColor qcolour(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

class LightingViewTest : public ::testing::Test {
public:
    void SetUp() override {
        // No desktop here unless a test says so: a portal of the machine must not choose.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder.path() / "no-bus").string()).c_str(), 1);
    }
    void TearDown() override {
        view.reset();
        form.reset();
    }

    MainView& open(const std::string& viewSection = "") {
        std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\ncomport=7\n" << viewSection;
        form = std::make_unique<TForm1>(platform, devices.devices);
        view = std::make_unique<MainView>(*form, 1.0);
        form->FormCreate();
        view->show();
        QApplication::processEvents();
        return *view;
    }
    LightingControl& lighting() { return *view->lighting(); }
    QColor background() const { return view->canvas()->palette().color(QPalette::Window); }
    QColor textOf(const std::string& name) const {
        return view->widget(name)->palette().color(QPalette::WindowText);
    }
    std::string settings() const {
        std::ifstream in(folder.path() / "settings.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    sectavel::testing::TempFolder folder;
    sectavel::testing::SimClock clock;
    sectavel::testing::CountingEventPump pump;
    sectavel::testing::RecordingSoundPlayer sound;
    QtDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, folder.path()};
    sectavel::testing::FakeDeviceSet devices;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MainView> view;
};

TEST_F(LightingViewTest, WithoutAChoiceOrADesktopItIsDay) {
    open();
    EXPECT_EQ(lighting().choice(), LightingChoice::Desktop);
    EXPECT_EQ(view->scheme(), Scheme::Day);
    EXPECT_EQ(background(), QColor(222, 206, 198));
    EXPECT_TRUE(lighting().action(LightingChoice::Desktop)->isChecked());
    // In the driver's language, and again when it changes.
    EXPECT_EQ(lighting().menu()->title(), "&Giorno e notte");
    EXPECT_EQ(lighting().action(LightingChoice::Sun)->text(), "&Secondo alba e tramonto");
    form->MenuItem17.setChecked(true);
    EXPECT_EQ(lighting().menu()->title(), "&Day and night");
    EXPECT_EQ(lighting().action(LightingChoice::Night)->text(), "&Night");
}

TEST_F(LightingViewTest, NightChosenIsKeptAndColoursTheWindow) {
    open();
    lighting().action(LightingChoice::Night)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->scheme(), Scheme::Night);
    EXPECT_NE(settings().find("[view]\nlighting=night"), std::string::npos) << settings();

    const WindowPalette& night = windowPalette(Scheme::Night);
    EXPECT_EQ(background(), qcolour(night.background));
    EXPECT_EQ(textOf("Label1"), qcolour(night.average));
    EXPECT_EQ(textOf("Label7"), qcolour(night.distance));
    EXPECT_EQ(textOf("sugg2km"), qcolour(night.suggested));
    EXPECT_EQ(view->widget("alert")->palette().color(QPalette::Window), qcolour(night.bannerFill));
    // The limit lies on the road sign's picture, which shows through it by night too.
    EXPECT_EQ(view->widget("maxspeed")->palette().color(QPalette::Base).alpha(), 0);
    EXPECT_EQ(view->widget("maxspeed")->palette().color(QPalette::Text), qcolour(night.limitText));
    // The program's greying of the average keeps its meaning at night.
    form->Label1.setColor(kGrey);
    EXPECT_EQ(textOf("Label1"), qcolour(night.averageStale));
    form->Label1.setColor(kWhite);
    EXPECT_EQ(textOf("Label1"), qcolour(night.average));

    // And back to day: the window as it was.
    lighting().action(LightingChoice::Day)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(background(), QColor(222, 206, 198));
    EXPECT_EQ(textOf("Label7"), QColor(64, 0, 64));
    EXPECT_NE(settings().find("lighting=day"), std::string::npos);
}

TEST_F(LightingViewTest, TheChoiceIsReadAtStartAndAnUnknownOneIsTheDesktops) {
    open("[view]\nlighting=night\n");
    EXPECT_EQ(lighting().choice(), LightingChoice::Night);
    EXPECT_TRUE(lighting().action(LightingChoice::Night)->isChecked());
    EXPECT_EQ(view->scheme(), Scheme::Night);
    TearDown();
    open("[view]\nscale=2\nlighting=twilight\n");
    EXPECT_EQ(lighting().choice(), LightingChoice::Desktop);
    EXPECT_EQ(view->scheme(), Scheme::Day);
}

TEST_F(LightingViewTest, TheDesktopsPreferenceIsFollowed) {
    open();
    lighting().desktopChanged(DesktopPreference::Dark);
    EXPECT_EQ(view->scheme(), Scheme::Night);
    lighting().desktopChanged(DesktopPreference::Light);
    EXPECT_EQ(view->scheme(), Scheme::Day);
    // A fixed choice does not follow it.
    lighting().choose(LightingChoice::Day);
    lighting().desktopChanged(DesktopPreference::Dark);
    EXPECT_EQ(view->scheme(), Scheme::Day);
}

TEST_F(LightingViewTest, BySunriseAndSunsetWhereTheCarIs) {
    open();
    lighting().desktopChanged(DesktopPreference::Dark);
    lighting().choose(LightingChoice::Sun);
    // No fix yet: as the desktop prefers.
    EXPECT_EQ(view->scheme(), Scheme::Night);
    // On the equator where it is noon now, then where it is midnight now.
    const double utcHours = std::fmod(static_cast<double>(QDateTime::currentSecsSinceEpoch()) / 3600.0, 24.0);
    const auto longitudeAtSolarHour = [utcHours](double hour) {
        return std::remainder((hour - utcHours) * 15.0, 360.0);
    };
    form->state.Fix.latitude = 0.5;
    form->state.Fix.longitude = longitudeAtSolarHour(12.0);
    lighting().update();
    EXPECT_EQ(view->scheme(), Scheme::Day);
    form->state.Fix.longitude = longitudeAtSolarHour(0.0);
    lighting().update();
    EXPECT_EQ(view->scheme(), Scheme::Night);
    // Without a fix (a tunnel, STOP) the last place seen holds, not the desktop's preference.
    lighting().desktopChanged(DesktopPreference::Light);
    form->state.Fix.latitude = 0.0;
    form->state.Fix.longitude = 0.0;
    lighting().update();
    EXPECT_EQ(view->scheme(), Scheme::Night);
}

}  // namespace
}  // namespace sectavel::qt
