// The window on the offscreen platform: every element change reaches its widget, every button,
// menu item, edit, activation and the close box reaches the model; the banner slides with the
// window alive; About lies over the main window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MessageBoxes.h"
#include "QtTestMain.h"
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "app/qt/AboutView.h"
#include "app/qt/Layout.h"
#include "app/qt/MainView.h"
#include "app/qt/PictureWidget.h"
#include "app/qt/QtPlatform.h"
#include "platform/testing/FakeDevices.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel::qt {
namespace {

using sectavel::testing::FakeDeviceSet;

// A main window with fake devices on a settings.ini in a temporary folder. The fast platform
// (simulated clock, counting pump) lets banners run at once; real message boxes are answered.
class ViewTest : public ::testing::Test {
public:
    void SetUp() override {
        std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\ncomport=7\n";
    }
    void TearDown() override {
        view.reset();
        form.reset();
    }

    MainView& open(double scale = 1.0) {
        form = std::make_unique<TForm1>(platform, devices.devices);
        view = std::make_unique<MainView>(*form, scale);
        dialogs.setOwner(view.get());
        view->onEndRequested = [this] { ++endRequests; };
        form->FormCreate();
        view->show();
        QApplication::processEvents();
        return *view;
    }
    template <typename W>
    W& widget(const std::string& name) {
        auto* found = dynamic_cast<W*>(view->widget(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    void click(const std::string& button) {
        QTest::mouseClick(view->widget(button), Qt::LeftButton);
        QApplication::processEvents();
    }
    void choose(MenuItem& item) {
        view->action(item)->trigger();
        QApplication::processEvents();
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
    FakeDeviceSet devices;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MainView> view;
    BoxAnswerer boxes;
    int endRequests = 0;
};

TEST_F(ViewTest, EveryElementChangeReachesItsWidgetAtTheScale) {
    open(2.0);
    auto& average = widget<QLabel>("Label1");
    form->Label1.setText("117");
    EXPECT_EQ(average.text(), "117");
    EXPECT_EQ(average.palette().color(QPalette::WindowText), QColor(255, 255, 255));
    form->Label1.setColor(kGrey);
    EXPECT_EQ(average.palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(average.geometry(), QRect(6, 32, 170, 90));
    // The captions keep their colours and show their two lines.
    EXPECT_EQ(widget<QLabel>("Label7").palette().color(QPalette::WindowText), QColor(64, 0, 64));
    EXPECT_EQ(widget<QLabel>("Label7").text(), "Dist  prox\nTutor Km");

    form->attvel.setText("121");
    EXPECT_EQ(widget<QLabel>("attvel").text(), "121");
    form->sugg2km.setText(">400");
    EXPECT_EQ(widget<QLabel>("sugg2km").text(), ">400");

    auto& status = widget<PictureWidget>("Image1");
    EXPECT_EQ(status.pictureName(), "splash");
    form->Image1.load("radar_88_88 3");
    EXPECT_EQ(status.pictureName(), "radar_88_88 3");
    EXPECT_EQ(widget<PictureWidget>("Image3").pictureName(), "cartello");  // the sign kept with the window
    auto& blueLed = widget<PictureWidget>("Image2");
    EXPECT_EQ(blueLed.pictureName(), "ledBlu");
    EXPECT_FALSE(blueLed.isVisible());
    form->Image2.setVisible(true);
    EXPECT_TRUE(blueLed.isVisible());

    form->signal.setPosition(30);
    EXPECT_EQ(widget<QProgressBar>("signal").value(), 30);
    EXPECT_EQ(widget<QProgressBar>("signal").orientation(), Qt::Vertical);

    auto& banner = *view->widget("alert");
    EXPECT_FALSE(banner.isVisible());
    form->alert.setVisible(true);
    form->alert.setTop(-20);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.geometry(), QRect(6, -40, 286, 140));

    auto& limit = widget<QLineEdit>("maxspeed");
    EXPECT_EQ(limit.text(), "130");
    form->maxspeed.setText("110");
    EXPECT_EQ(limit.text(), "110");
    form->comport.setVisible(false);
    EXPECT_FALSE(widget<QLineEdit>("comport").isVisible());

    form->MenuItem12.setVisible(true);
    EXPECT_TRUE(view->action(form->MenuItem12)->isVisible());
    form->MenuItem8.setEnabled(false);
    EXPECT_FALSE(view->action(form->MenuItem8)->isEnabled());
    form->MenuItem14.setChecked(true);
    EXPECT_TRUE(view->action(form->MenuItem14)->isChecked());

    form->Timer2.setInterval(30000);
    form->Timer2.setEnabled(true);
    EXPECT_TRUE(view->timer(form->Timer2)->isActive());
    EXPECT_EQ(view->timer(form->Timer2)->interval(), 30000);
    form->Timer2.setEnabled(false);
    EXPECT_FALSE(view->timer(form->Timer2)->isActive());

    // The window is 240 × 190 units under a 24-unit menu bar.
    EXPECT_EQ(view->size(), QSize(480, 428));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A picture is rendered once per name and size, then drawn from what was kept: the radar's second
// turn renders nothing. The model loads every radar frame without comparing names; a frame set
// again on the picture it shows repaints nothing.
TEST_F(ViewTest, PicturesAreRenderedOnceAndAPictureSetAgainIsNotRepainted) {
    open(1.5);  // a scale of its own: no other test has rendered at this size
    auto& status = widget<PictureWidget>("Image1");
    auto turn = [&] {
        for (int frame = 1; frame <= 9; ++frame) {
            form->Image1.load("radar_88_88 " + std::to_string(frame));
            (void)status.grab();  // painted as the screen would be
        }
    };
    const int before = picturesRendered();
    turn();
    EXPECT_EQ(picturesRendered() - before, 9);
    turn();
    EXPECT_EQ(picturesRendered() - before, 9);

    QApplication::processEvents();  // the paints the turn asked for
    PaintCounter counter(status);
    form->Image1.load("radar_88_88 9");
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    form->Image1.load("radar_88_88 1");
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(ViewTest, FullScreenFillsTheScreenKeepingTheProportionsAndF11GoesBack) {
    open(1.0);
    QTest::keyClick(view.get(), Qt::Key_F11);
    QApplication::processEvents();
    const QSize screen = view->size();
    const double fit = std::min(screen.width() / 240.0, screen.height() / 214.0);
    EXPECT_GT(fit, 1.0);
    EXPECT_DOUBLE_EQ(view->scale(), fit);
    // The client area keeps 240 × 190 at the new scale, centred under the menu bar.
    const QRect canvas(view->canvas()->mapTo(view.get(), QPoint(0, 0)), view->canvas()->size());
    EXPECT_NEAR(canvas.width(), 240 * fit, 1.0);
    EXPECT_NEAR(canvas.height(), 190 * fit, 1.0);
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(canvas));
    EXPECT_NEAR(canvas.center().x(), screen.width() / 2.0, 1.0);
    EXPECT_EQ(dynamic_cast<QLabel*>(view->widget("Label1"))->font().pixelSize(), std::lround(40 * fit));
    QTest::keyClick(view.get(), Qt::Key_F11);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    EXPECT_EQ(view->size(), QSize(240, 214));
}

TEST_F(ViewTest, TypingIntoTheBoxesChangesTheModel) {
    open();
    auto& limit = widget<QLineEdit>("maxspeed");
    limit.selectAll();
    QTest::keyClicks(&limit, "90");
    EXPECT_EQ(form->maxspeed.text(), "90");
    auto& port = widget<QLineEdit>("comport");
    port.selectAll();
    QTest::keyClicks(&port, "3");
    EXPECT_EQ(form->comport.text(), "3");
}

// A section whose start row carries its limit shows it in the sign; what the driver types there
// stands; STOP brings the driver's own limit back into the sign.
TEST_F(ViewTest, SignShowsTheSectionsLimitWhileItRuns) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // A road eastward along 45 N; a start gantry with a limit of 90 km/h 1 km on.
        constexpr double kKmPerDegree = 111.32 * 0.70710678;
        std::ofstream(folder.path() / "settings.ini")
            << "[settaggi]\nvelmax=130\ncomport=7\ncomportopt=1\nautos=1\nenglish=1\n[positions]\nstart="
            << 9.0 + 1.0 / kKmPerDegree << ";45.000000;90;1;90\n";
        open(scale);
        auto& limit = widget<QLineEdit>("maxspeed");
        click("start_bt");
        for (int second = 0; second <= 60 && !form->state.MonitoringActive; ++second) {
            clock.advanceMs(1000);
            const double km = 100.0 * second / 3600.0;
            form->receiver.offer(sectavel::testing::fixBlock(45.0, 9.0 + km / kKmPerDegree, 100.0, 90.0));
            form->Timer1Timer();
            QApplication::processEvents();
        }
        ASSERT_TRUE(form->state.MonitoringActive);
        EXPECT_EQ(limit.text(), "90");
        keepShot(*view, "section-limit-" + std::to_string(static_cast<int>(scale)));
        limit.selectAll();
        QTest::keyClicks(&limit, "100");
        EXPECT_EQ(form->maxspeed.text(), "100");
        click("stop_bt");
        EXPECT_EQ(limit.text(), "130");
        TearDown();
    }
}

TEST_F(ViewTest, ButtonsStartAndStopWithTheirPressedLook) {
    open();
    auto& start = widget<PictureWidget>("start_bt");
    EXPECT_EQ(start.pictureName(), "start");
    QTest::mousePress(&start, Qt::LeftButton);
    EXPECT_EQ(start.pictureName(), "start_d");
    EXPECT_FALSE(form->GpsRunning);  // the command runs when the stylus comes up
    QTest::mouseRelease(&start, Qt::LeftButton);
    EXPECT_EQ(start.pictureName(), "start");
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_TRUE(view->timer(form->Timer1)->isActive());
    EXPECT_EQ(devices.serial.calls.front(), "close");  // START opened the port afresh
    EXPECT_TRUE(devices.serial.isOpen);

    auto& save = widget<PictureWidget>("savepos_bt");
    QTest::mousePress(&save, Qt::LeftButton);
    EXPECT_EQ(save.pictureName(), "savepos_d");
    QTest::mouseRelease(&save, Qt::LeftButton);
    EXPECT_EQ(save.pictureName(), "savepos");

    click("stop_bt");
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_FALSE(view->timer(form->Timer1)->isActive());
    EXPECT_EQ(widget<PictureWidget>("Image1").pictureName(), "splash");
}

// The held notice lies over the advice boxes, below the sliding banner's path through the
// window's top; STOP's summary stays there until a tap on it.
TEST_F(ViewTest, HeldNoticeLiesOverTheAdviceBoxesUntilATap) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        QWidget* panel = view->widget("notice");
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->isVisible());
        click("start_bt");
        click("stop_bt");
        ASSERT_TRUE(panel->isVisible());
        auto& text = widget<QLabel>("noticeText");
        EXPECT_EQ(text.text(), QString::fromUtf8(form->noticeText.text().c_str()).remove(QLatin1Char('\r')));
        EXPECT_TRUE(text.text().startsWith(QStringLiteral("COMPort chiusa!\nTot percorso 0")));
        for (const char* box : {"Shape4", "Shape3", "sugg2min", "sugg2km"})
            EXPECT_TRUE(panel->geometry().contains(view->widget(box)->geometry())) << box;
        EXPECT_LE(panel->geometry().bottom(), view->widget("start_bt")->geometry().top());
        QTest::mouseClick(panel, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(form->notice.visible());
        view.reset();
        form.reset();
    }
}

// Every text the notice holds fits it, at both scales, in both languages, in the colour of its
// verdict.
TEST_F(ViewTest, EveryHeldTextFitsItsNotice) {
    for (const double scale : {1.0, 2.0}) {
        open(scale);
        auto& text = widget<QLabel>("noticeText");
        struct Held {
            std::string english, italian;
            Rgb colour;
        };
        const Held held[] = {
            {texts::sectionResult(true, "127", "130", LimitStanding::NotAbove, false),
             texts::sectionResult(false, "127", "130", LimitStanding::NotAbove, false), kResultWithin},
            {texts::sectionResult(true, "136", "130", LimitStanding::Above, false),
             texts::sectionResult(false, "136", "130", LimitStanding::Above, false), kResultAbove},
            {texts::sectionResult(true, "136", "130", LimitStanding::Above, true),
             texts::sectionResult(false, "136", "130", LimitStanding::Above, true), kBlack},
            {texts::journeySummary(true, "1234", "12:34:56"), texts::journeySummary(false, "1234", "12:34:56"), kBlack},
        };
        for (const bool english : {true, false}) {
            form->heldNotice().show(english);
            for (const Held& h : held) {
                form->heldNotice().hold(h.english, h.italian, h.colour);
                SCOPED_TRACE(scale);
                SCOPED_TRACE(text.text().toStdString());
                EXPECT_LE(text.heightForWidth(text.width()), text.height());
                EXPECT_EQ(text.palette().color(QPalette::WindowText), QColor(h.colour.r, h.colour.g, h.colour.b));
            }
            form->heldNotice().setReceiverLost(true);
            EXPECT_EQ(text.text().toStdString(), texts::kGpsSignalLost.pick(english));
            EXPECT_LE(text.heightForWidth(text.width()), text.height());
            form->heldNotice().setReceiverLost(false);
        }
        view.reset();
        form.reset();
    }
}

TEST_F(ViewTest, ReleasedOffTheButtonRunsNothing) {
    open();
    auto& start = widget<PictureWidget>("start_bt");
    QTest::mousePress(&start, Qt::LeftButton);
    QTest::mouseRelease(&start, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(start.pictureName(), "start");
    EXPECT_FALSE(form->GpsRunning);
}

TEST_F(ViewTest, MenuItemsRunTheirCommandsAndMessageBoxesAreAnswered) {
    devices.gps.present = true;  // "Set ComPort" is shown
    open();
    const QStringList captions = [this] {
        QStringList all;
        for (QAction* menu : view->menuBar()->actions()) all << menu->text().remove(QLatin1Char('&'));
        return all;
    }();
    EXPECT_EQ(captions, (QStringList{"Menu", "Log", "options"}));

    choose(form->MenuItem3);  // Auto Search
    EXPECT_TRUE(form->Image2.visible());
    EXPECT_TRUE(view->widget("Image2")->isVisible());

    choose(form->MenuItem18);  // Alarm on/off
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen.back(), "Alarm|Allarme superamento velocità attivato!");
    EXPECT_TRUE(form->MenuItem18.checked());
    EXPECT_TRUE(view->action(form->MenuItem18)->isChecked());
    EXPECT_NE(settings().find("alarm=1"), std::string::npos);

    // Set ComPort while running is refused, and its check mark stays as it was.
    const bool option = form->MenuItem15.checked();
    click("start_bt");
    choose(form->MenuItem15);
    EXPECT_EQ(boxes.seen.back(), "Com Port Setting|Premere prima il tasto STOP");
    EXPECT_EQ(view->action(form->MenuItem15)->isChecked(), option);
    click("stop_bt");
    choose(form->MenuItem15);
    EXPECT_NE(form->MenuItem15.checked(), option);
    EXPECT_EQ(view->action(form->MenuItem15)->isChecked(), form->MenuItem15.checked());
    EXPECT_EQ(view->widget("comport")->isVisible(), form->comport.visible());
}

// On a 7-inch screen of 800 × 480 at the scale it gets, every control is at least 48 pixels (9 mm)
// across, menu items included, and the window with its frame fits the screen.
TEST_F(ViewTest, EveryControlTakesAFingerOnA7InchScreen) {
    const double scale = defaultScale({800, 480});
    open(scale);
    EXPECT_LE(view->width(), 800);
    EXPECT_LE(view->height() + kFrameAllowance, 480);
    for (const char* name : {"comport", "maxspeed", "start_bt", "stop_bt", "close_bt", "savepos_bt"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(view->widget(name)->width(), 48);
        EXPECT_GE(view->widget(name)->height(), 48);
    }
    // The whole road sign takes the tap that sets the limit.
    EXPECT_TRUE(view->widget("maxspeed")->geometry().contains(view->widget("Image3")->geometry()));
    EXPECT_GE(view->menuBar()->height(), 48);
    for (QAction* title : view->menuBar()->actions()) {
        EXPECT_GE(view->menuBar()->actionGeometry(title).height(), 48);
        QMenu* menu = title->menu();
        menu->adjustSize();
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible()) continue;
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_GE(menu->actionGeometry(item).height(), 48);
            EXPECT_LE(menu->width(), 800);
        }
    }
    // The current speed in digits of at least half the average's height.
    EXPECT_GE(widget<QLabel>("attvel").font().pixelSize() * 2, widget<QLabel>("Label1").font().pixelSize());
}

// The keyboard alone: Tab goes through the boxes and the buttons, Space presses the button it
// stands on, F5 and F6 start and stop from anywhere, and no box keeps the keyboard while a source
// runs; the menus open with F10 or their Alt key.
TEST_F(ViewTest, EveryControlHasAKey) {
    open(1.0);
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    EXPECT_EQ(QApplication::focusWidget(), view->widget("comport"));
    std::vector<std::string> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"comport", "maxspeed", "start_bt", "stop_bt", "close_bt", "savepos_bt"}));

    view->widget("comport")->setFocus();
    QTest::keyClick(view.get(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClick(view.get(), Qt::Key_F6);
    QApplication::processEvents();
    EXPECT_FALSE(form->GpsRunning);

    view->widget("start_bt")->setFocus();
    QTest::keyClick(view->widget("start_bt"), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_EQ(widget<PictureWidget>("start_bt").pictureName(), "start");  // up again after the key
    QTest::keyClick(view.get(), Qt::Key_F6);

    // Each menu and each item has its key; typing a letter into a box never reaches a menu.
    for (QAction* title : view->menuBar()->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        EXPECT_FALSE(QKeySequence::mnemonic(title->text()).isEmpty());
        for (QAction* item : title->menu()->actions())
            if (!item->isSeparator()) {
                EXPECT_FALSE(QKeySequence::mnemonic(item->text()).isEmpty()) << item->text().toStdString();
            }
    }
    QTest::keyClick(view.get(), Qt::Key_F10);
    EXPECT_EQ(view->menuBar()->activeAction(), view->menuBar()->actions().front());
    view->menuBar()->setActiveAction(nullptr);
    auto& limit = widget<QLineEdit>("maxspeed");
    limit.setFocus();
    limit.selectAll();
    QTest::keyClicks(&limit, "m9");
    EXPECT_EQ(form->maxspeed.text(), "9");
}

// Options whose caption names two choices show the one in force beside it; Auto Search has its
// check mark; "Esci" says what it means for who reads English.
TEST_F(ViewTest, MenusShowTheChoiceInForce) {
    open();
    const auto beside = [this](MenuItem& item) { return view->action(item)->text().section(QLatin1Char('\t'), 1); };
    EXPECT_EQ(beside(form->MenuItem14), "km/h");
    EXPECT_EQ(beside(form->MenuItem17), "Italiano");
    EXPECT_EQ(beside(form->MenuItem18), "spento");
    EXPECT_EQ(beside(form->MenuItem2), "");
    EXPECT_EQ(view->action(form->MenuItem14)->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')), "Kmh-Mph");
    choose(form->MenuItem14);
    EXPECT_EQ(beside(form->MenuItem14), "mph");
    choose(form->MenuItem17);  // to English
    EXPECT_EQ(beside(form->MenuItem17), "English");
    EXPECT_EQ(beside(form->MenuItem2), "exit");
    EXPECT_EQ(beside(form->MenuItem14), "mph");
    EXPECT_TRUE(view->action(form->MenuItem3)->isCheckable());
    EXPECT_FALSE(view->action(form->MenuItem3)->isChecked());
    choose(form->MenuItem3);
    EXPECT_TRUE(view->action(form->MenuItem3)->isChecked());
    choose(form->MenuItem3);
    EXPECT_FALSE(view->action(form->MenuItem3)->isChecked());
}

// A tap anywhere on the road sign, its red ring too, opens the pad: a finger sets the limit with
// its buttons, OK stores it, Cancel leaves it; every button a finger's size.
TEST_F(ViewTest, TapOnTheSignSetsTheLimitWithThePad) {
    open(kTouchScale);
    QWidget* sign = view->widget("Image3");
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        bool seen = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (shown->objectName() != "LimitPad" || !shown->isVisible()) continue;
                seen = true;
                for (auto* button : shown->findChildren<QPushButton*>()) {
                    EXPECT_GE(button->height(), 48);
                    EXPECT_GE(button->width(), 48);
                }
                for (const char* name : {"minus10", "minus10", "plus1"})
                    shown->findChild<QPushButton*>(QLatin1String(name))->click();
                shown->findChild<QPushButton*>(QLatin1String(confirm ? "ok" : "cancel"))->click();
            }
        });
        // On the ring, near the sign's left edge, not on its digits.
        const QPoint ring = sign->geometry().topLeft() + QPoint(sign->width() / 12, sign->height() / 2) -
                            view->widget("maxspeed")->geometry().topLeft();
        QTest::mouseClick(view->widget("maxspeed"), Qt::LeftButton, {}, ring);
        QApplication::processEvents();
        EXPECT_TRUE(seen);
        EXPECT_EQ(form->maxspeed.text(), "111");  // 130 - 10 - 10 + 1, and Cancel keeps it
        EXPECT_EQ(widget<QLineEdit>("maxspeed").text(), "111");
    }
}

// The banner's longest text, the Italian end gantry's, shows its last line: the text fits the panel.
TEST_F(ViewTest, BannerTextFitsItsPanelToTheLastLine) {
    for (const double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        form->Label5.setText("Individuato impianto fine controllo. Sospeso Monitoraggio Velocità!");
        auto& text = widget<QLabel>("Label5");
        EXPECT_LE(text.heightForWidth(text.width()), text.height());
        view.reset();
        form.reset();
    }
}

// A question that destroys something waits for a deliberate Yes: its default button is No.
TEST_F(ViewTest, ClearLogAnsweredWithItsDefaultButtonKeepsTheLog) {
    std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\n[logs]\n1=kept\n";
    open();
    boxes.onBox = [](QMessageBox& box) {
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
    };
    const std::size_t before = boxes.seen.size();
    choose(form->MenuItem11);
    boxes.onBox = nullptr;
    EXPECT_EQ(boxes.seen.size(), before + 1);
    EXPECT_NE(settings().find("1=kept"), std::string::npos);
}

// A standing full screen (a phone held upright) gets the standing arrangement: everything inside
// the screen, the average and the status light much larger than in the lying one, and back to
// the lying one on a lying screen.
TEST_F(ViewTest, StandingScreenGetsItsOwnArrangement) {
    open(1.0);
    view->setFullScreenMode(true);
    QApplication::processEvents();
    const auto landscapeAverage = widget<QLabel>("Label1").font().pixelSize();
    const auto landscapeLight = view->widget("Image1")->width();
    const double landscapeScale = view->scale();
    view->resize(720, 1440);
    QApplication::processEvents();
    ASSERT_EQ(view->arrangement(), Arrangement::Portrait);
    const QRect window(QPoint(0, 0), view->size());
    for (const LayoutEntry& entry : mainWindowLayout(Arrangement::Portrait)) {
        if (entry.inside || QString::fromLatin1(entry.name) == "alert") continue;
        SCOPED_TRACE(entry.name);
        QWidget* shown = view->widget(entry.name);
        const QRect place(shown->mapTo(view.get(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(window.contains(place));
    }
    EXPECT_DOUBLE_EQ(view->scale(), 3.0);  // 720 / 240 and 1440 / 480
    const double perScale = view->scale() / landscapeScale;
    EXPECT_GE(widget<QLabel>("Label1").font().pixelSize(), 2 * landscapeAverage * perScale);
    EXPECT_GE(view->widget("Image1")->width(), 1.25 * landscapeLight * perScale);
    for (const char* name : {"comport", "maxspeed", "start_bt", "stop_bt", "close_bt", "savepos_bt"})
        EXPECT_GE(view->widget(name)->height(), 48) << name;
    keepShot(*view, "portrait-720x1440");
    view->resize(1440, 720);
    QApplication::processEvents();
    EXPECT_EQ(view->arrangement(), Arrangement::Landscape);
}

TEST_F(ViewTest, ActivationReachesTheKeepAlive) {
    open();
    click("start_bt");
    ASSERT_TRUE(devices.power.held);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(view.get(), &deactivate);
    EXPECT_FALSE(devices.power.held);
    const int requests = devices.power.requests;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(view.get(), &activate);
    EXPECT_TRUE(devices.power.held);
    EXPECT_EQ(devices.power.requests, requests + 1);
}

TEST_F(ViewTest, EveryWayOutEndsInFormDestroyOnce) {
    struct Case {
        const char* name;
        std::function<void(ViewTest&)> leave;
    };
    const Case cases[] = {
        {"close box", [](ViewTest& t) { t.view->close(); }},
        {"Esci", [](ViewTest& t) { t.choose(t.form->MenuItem2); }},
        {"exit button", [](ViewTest& t) { t.click("close_bt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endRequests = 0;
        open();
        click("start_bt");
        auto& limit = widget<QLineEdit>("maxspeed");
        limit.selectAll();
        QTest::keyClicks(&limit, "110");
        c.leave(*this);
        EXPECT_EQ(endRequests, 1);
        EXPECT_TRUE(view->endRequested());
        EXPECT_FALSE(view->isVisible());
        // The program's loop ends; FormDestroy then saves the settings and closes the port.
        view->finish();
        EXPECT_NE(settings().find("velmax=110"), std::string::npos);
        EXPECT_FALSE(devices.serial.isOpen);
        EXPECT_FALSE(devices.power.held);
        const auto closes = devices.serial.calls.size();
        view.reset();  // FormDestroy is not run a second time
        EXPECT_EQ(devices.serial.calls.size(), closes);
        form.reset();
        std::ofstream(folder.path() / "settings.ini") << "[settaggi]\nvelmax=130\n";
    }
}

TEST_F(ViewTest, AboutLiesOverTheMainWindowAfterItMoved) {
    open(1.5);
    view->move(173, 91);
    QApplication::processEvents();
    choose(form->MenuItem6);
    AboutView& about = view->about();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.geometry(), view->geometry());
    // Italian: the top of the text.
    EXPECT_EQ(about.memo()->textCursor().block().text(), "Sectavel 1.7d");
    EXPECT_EQ(about.memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);  // read by scrolling down only
    EXPECT_TRUE(about.memo()->isReadOnly());

    about.close();  // the close box hides it
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(form->Form2.visible());

    view->move(40, 300);
    form->MenuItem17.setChecked(true);  // English
    QApplication::processEvents();
    choose(form->MenuItem6);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.geometry(), view->geometry());
    EXPECT_EQ(about.memo()->textCursor().block().text(), "ENGLISH");
    EXPECT_EQ(about.memo()->textCursor().positionInBlock(), 1);
    choose(form->MenuItem6);  // twice: the same window, no second one
    int abouts = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) abouts += dynamic_cast<AboutView*>(top) != nullptr;
    EXPECT_EQ(abouts, 1);
}

// In full screen About fills the screen with no title bar: Escape and its own close button, as
// tall as the main window's exit button at the scale, are the ways back to the gauges.
TEST_F(ViewTest, AboutClosesWithEscapeAndItsOwnButtonInFullScreen) {
    open(2.0);
    view->setFullScreenMode(true);
    QApplication::processEvents();
    AboutView& about = view->about();
    for (const char* way : {"Escape", "button"}) {
        SCOPED_TRACE(way);
        choose(form->MenuItem6);
        ASSERT_TRUE(about.isVisible());
        EXPECT_TRUE(about.isFullScreen());
        EXPECT_EQ(about.geometry(), view->geometry());
        QPushButton* button = about.closeButton();
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), "Chiudi");
        EXPECT_GE(button->height(), view->widget("close_bt")->height());
        EXPECT_TRUE(about.rect().contains(button->geometry()));
        EXPECT_LE(about.memo()->geometry().bottom(), button->geometry().top());
        keepShot(about, "about-fullscreen-it");
        if (std::string(way) == "Escape") {
            QTest::keyClick(about.memo(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QApplication::processEvents();
        EXPECT_FALSE(about.isVisible());
        EXPECT_FALSE(form->Form2.visible());
    }
    // Out of full screen About is a window again, laid over the main one, its button in English.
    view->setFullScreenMode(false);
    form->MenuItem17.setChecked(true);
    QApplication::processEvents();
    choose(form->MenuItem6);
    EXPECT_FALSE(about.isFullScreen());
    EXPECT_EQ(about.geometry(), view->geometry());
    EXPECT_EQ(about.closeButton()->text(), "Close");
    keepShot(about, "about-window-en-scale2");
    QTest::keyClick(about.memo(), Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

// Message boxes at the window's scale: the window's font size, buttons a finger hits, the caption
// whole, inside the screen, and the lights (status picture, blue LED) left in sight.
TEST_F(ViewTest, MessageBoxesFollowTheWindowsScaleAndLeaveTheLightsInSight) {
    for (const double scale : {1.0, 2.0, 3.0}) {
        for (const bool english : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (english ? " English" : " Italian"));
            open(scale);
            view->move(0, 0);
            form->MenuItem17.setChecked(!english);  // the switch flips it to `english`
            QApplication::processEvents();
            const QRect screen = view->screen()->availableGeometry();
            const QRect lights = QRect(view->widget("Image2")->mapToGlobal(QPoint(0, 0)), view->widget("Image2")->size()) |
                                 QRect(view->widget("Image1")->mapToGlobal(QPoint(0, 0)), view->widget("Image1")->size());
            const std::size_t before = boxes.seen.size();
            boxes.onBox = [&](QMessageBox& shown) {
                    QMessageBox* box = &shown;
                    SCOPED_TRACE(box->windowTitle().toStdString());
                    EXPECT_EQ(box->font().pixelSize(), scaled(13, scale));
                    for (QAbstractButton* button : box->buttons()) {
                        EXPECT_GE(button->height(), scaled(40, scale));
                        EXPECT_GE(button->width(), scaled(80, scale));
                    }
                    EXPECT_GE(box->width(), QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle()) + 100);
                    EXPECT_TRUE(screen.contains(box->frameGeometry()));
                    EXPECT_LE(box->width(), std::max(view->width(), scaled(240, 1.0) + 100));
                    // Over the lights only where the screen leaves no other place: then as low as it can be.
                    if (box->frameGeometry().intersects(lights)) {
                        EXPECT_GE(box->frameGeometry().bottom(), screen.bottom() - 40);
                    }
                    if (scale < 3.0) {
                        EXPECT_FALSE(box->frameGeometry().intersects(lights));
                    }
                    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                    ASSERT_NE(text, nullptr);
                    const int needed = text->wordWrap() ? text->heightForWidth(text->width()) : text->sizeHint().height();
                    EXPECT_LE(needed, text->height());
                    if (const char* shots = std::getenv("SECTAVEL_SHOTS"))
                        view->screen()->grabWindow(0).save(QString::fromStdString(
                            std::string(shots) + "/box-" + box->windowTitle().toStdString() + "-" +
                            std::to_string(int(scale)) + ".png"));
            };
            choose(form->MenuItem17);  // Language Setting / Settaggio Lingua
            choose(form->MenuItem5);   // Save position without a fix: the longest text
            boxes.onBox = nullptr;
            EXPECT_EQ(boxes.seen.size(), before + 2);
            view.reset();
            form.reset();
        }
    }
}

// The program ends with nobody to answer (a signal): the box waiting at that moment closes and its
// text goes on standard error, and later boxes (the exit's) are written there without being shown;
// a question answers No.
TEST(MessageBoxes, EndingWithoutBoxesClosesTheOpenOneAndShowsNoMore) {
    QtDialogs dialogs;
    int shown = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) {
                ++shown;
                dialogs.endWithoutBoxes();
            }
    });
    watch.start(5);
    ::testing::internal::CaptureStderr();
    dialogs.reportError("cannot save settings.ini");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dialogs.boxesEnded());
    EXPECT_EQ(dialogs.message("Clear Log", "Sure you want to delete?", Buttons::YesNo), Answer::No);
    dialogs.reportError("Journey records lost: 1");
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    std::istringstream err(::testing::internal::GetCapturedStderr());
    std::vector<std::string> written;  // the program's lines, without the platform's own notes
    for (std::string line; std::getline(err, line);)
        if (line.rfind("sectavel: ", 0) == 0) written.push_back(line);
    EXPECT_EQ(written, (std::vector<std::string>{"sectavel: cannot save settings.ini",
                                                 "sectavel: Sure you want to delete?",
                                                 "sectavel: Journey records lost: 1"}));
}

// The banner on the real pump and clock: it slides in steps, pauses a second and slides back,
// with the window processing its events all the while.
TEST(BannerOnScreen, SlidesInStepsAndKeepsTheWindowAliveDuringItsPause) {
    sectavel::testing::TempFolder folder;
    QtClock clock;
    QtEventPump pump;
    sectavel::testing::RecordingSoundPlayer sound;
    QtDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, folder.path()};
    FakeDeviceSet devices;
    TForm1 form(platform, devices.devices);
    MainView view(form, 1.0);
    form.FormCreate();
    view.show();

    // A timer of the window's own notes where the banner stands each time it fires.
    std::vector<int> tops;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { tops.push_back(view.widget("alert")->y()); });
    watch.start(20);
    const std::string longText = "Inizio tratta controllata: velocità media azzerata, limite 130";
    QElapsedTimer took;
    took.start();
    form.mostraalert(longText);
    const qint64 elapsed = took.elapsed();
    watch.stop();

    const auto count = [&](auto pred) { return std::count_if(tops.begin(), tops.end(), pred); };
    EXPECT_GE(count([](int top) { return top > -70 && top < 3; }), 4);  // seen sliding
    EXPECT_GE(count([](int top) { return top == 3; }), 20);             // alive during the pause
    EXPECT_GE(elapsed, 2 * 73 * 6 + 1000);  // paced: neither slide is a jump
    EXPECT_EQ(form.alert.top(), -70);
    EXPECT_FALSE(view.widget("alert")->isVisible());

    // A text wider than the panel breaks into lines inside it.
    auto* text = dynamic_cast<QLabel*>(view.widget("Label5"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), longText);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_GT(text->heightForWidth(text->width()), 2 * text->fontMetrics().height());
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
}

}  // namespace
}  // namespace sectavel::qt
