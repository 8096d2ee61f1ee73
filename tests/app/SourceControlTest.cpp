// START and STOP as the driver uses them: the checks before a start, opening the COM port or the
// GPS service, undoing a start that failed, the restart while running, the summary at STOP and
// the keep-alive that goes with a running source.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ModelFixture.h"

namespace sectavel {
namespace {

using Strings = std::vector<std::string>;

class SourceControlTest : public ModelTest {};

// --- START refused ----------------------------------------------------------------------------

TEST_F(SourceControlTest, StartRefusesALimitOrPortThatIsNotAWholeNumber) {
    struct Case {
        bool english, gpsService;
        const char* limit;
        const char* port;
        const char* banner;
    } cases[] = {
        {true, false, "", "7", "MaxSpeed value not valid"},
        {false, false, "", "7", "Valore Velocità massima non valido"},
        {true, false, "12.5", "7", "MaxSpeed value not valid"},
        {true, false, "-130", "7", "MaxSpeed value not valid"},
        {true, false, "abc", "abc", "MaxSpeed value not valid"},  // the limit is checked first
        {true, false, "130", "abc", "Com port number is invalid"},
        {false, false, "130", "", "Numero porta COM non valido"},
        {true, true, "", "7", "MaxSpeed value not valid"},  // the limit also with the GPS service
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " / " + c.port);
        banners.clear();
        sound.played.clear();
        devices.gps.present = c.gpsService;
        writeSettings(c.english ? "[settaggi]\nenglish=1\n" : "");
        create();
        form->maxspeed.setText(c.limit);
        form->comport.setText(c.port);
        form->start_btClick();
        EXPECT_EQ(shownBanners(), Strings{c.banner});
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_FALSE(form->CommandBusy);
        EXPECT_TRUE(devices.serial.calls.empty());
        EXPECT_FALSE(devices.gps.open);
        EXPECT_TRUE(sound.played.empty());
        EXPECT_EQ(devices.power.requests, 0);
        EXPECT_EQ(form->Image1.imageName(), "splash");
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

TEST_F(SourceControlTest, PortBoxIsNotCheckedWhenTheGpsServiceIsTheSource) {
    devices.gps.present = true;
    create();
    ASSERT_FALSE(form->comport.visible());
    form->comport.setText("abc");
    form->start_btClick();
    EXPECT_EQ(shownBanners(), Strings{"GPS opened..."});
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_TRUE(devices.gps.open);
    EXPECT_TRUE(devices.serial.calls.empty());
}

// --- START on the COM port ---------------------------------------------------------------------

TEST_F(SourceControlTest, StartOpensThePortAndArmsTheMonitor) {
    struct Case {
        const char* settings;
        const char* banner;
        const char* picture;
        bool monitoring;
    } cases[] = {
        {"[settaggi]\ncomport=3\n", "SetupCOMPort OK sto ricevendo i dati...", "ledGrigio", true},
        {"[settaggi]\ncomport=3\nenglish=1\nautos=1\n", "SetupCOMPort OK receiving data...", "radar_88_88_grey", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        banners.clear();
        sound.played.clear();
        devices.serial.calls.clear();
        devices.receiver.calls.clear();
        writeSettings(c.settings);
        create();
        form->start_btClick();
        EXPECT_EQ(devices.serial.calls, (Strings{"close", "open com3:", "setup"}));
        EXPECT_EQ(devices.receiver.calls, Strings{"start"});
        EXPECT_EQ(shownBanners(), Strings{c.banner});
        EXPECT_EQ(soundsPlayed(), Strings{"start.WAV"});
        EXPECT_TRUE(form->GpsRunning);
        EXPECT_TRUE(form->Timer1.enabled());
        EXPECT_FALSE(form->CommandBusy);
        EXPECT_EQ(form->Image1.imageName(), c.picture);
        EXPECT_EQ(form->state.StatusPictureName, c.picture);
        EXPECT_EQ(form->state.MonitoringActive, c.monitoring);
        EXPECT_TRUE(devices.power.held);
        EXPECT_TRUE(form->Timer2.enabled());
        form->stop_btClick();
    }
}

TEST_F(SourceControlTest, RestartWhileRunningResetsTheMonitorAndLeavesThePortOpen) {
    create();
    form->start_btClick();
    startRoad();
    driveUntilAverage();
    ASSERT_FALSE(form->Label1.text().empty());
    ASSERT_FALSE(form->attvel.text().empty());
    const Strings serialBefore = devices.serial.calls, receiverBefore = devices.receiver.calls;
    const std::size_t bannersBefore = banners.size();
    sound.played.clear();

    form->start_btClick();

    EXPECT_EQ(soundsPlayed(), Strings{"startavvio.WAV"});  // the restart sound, not the start sound
    EXPECT_EQ(banners.size(), bannersBefore);               // and no message
    EXPECT_EQ(devices.serial.calls, serialBefore);
    EXPECT_EQ(devices.receiver.calls, receiverBefore);
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_EQ(form->state.TotalDistance, 0.0);
    EXPECT_FALSE(form->state.Tracking);
    EXPECT_TRUE(form->state.PendingRecord.empty());
    for (const Label* label : {&form->Label1, &form->attvel, &form->sugg2km, &form->sugg2min})
        EXPECT_EQ(label->text(), "") << label->name();
    EXPECT_EQ(form->signal.position(), 0);

    // The monitor acquires again from the next fix and shows a new average.
    driveUntilAverage();
    EXPECT_TRUE(form->state.Tracking);
}

TEST_F(SourceControlTest, PortThatDoesNotOpenIsReportedAndTheStartUndone) {
    struct Case {
        bool opens, setsUp;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens ? "setup fails" : "open fails");
        banners.clear();
        sound.played.clear();
        devices.serial.calls.clear();
        devices.receiver.calls.clear();
        writeSettings("[settaggi]\nenglish=0\n");
        create();
        devices.serial.openSucceeds = c.opens;
        devices.serial.setupSucceeds = c.setsUp;
        form->start_btClick();
        EXPECT_EQ(shownBanners(), Strings{"Problem opening COMPort"});  // English in both languages
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_FALSE(form->state.MonitoringActive);
        EXPECT_EQ(form->Image1.imageName(), "splash");
        EXPECT_FALSE(devices.power.held);
        EXPECT_FALSE(form->Timer2.enabled());
        EXPECT_FALSE(devices.serial.isOpen);
        EXPECT_EQ(devices.serial.calls.back(), "close");
        EXPECT_TRUE(devices.receiver.calls.empty());  // the receiver is not started
        EXPECT_EQ(soundsPlayed(), Strings{"start.WAV"});  // the undo plays nothing and sums up nothing
        EXPECT_FALSE(form->CommandBusy);

        // Once the port works, START opens it.
        devices.serial.openSucceeds = devices.serial.setupSucceeds = true;
        form->start_btClick();
        EXPECT_TRUE(form->GpsRunning);
        EXPECT_TRUE(form->Timer1.enabled());
        EXPECT_EQ(lastBanner(), "SetupCOMPort OK sto ricevendo i dati...");
        form->stop_btClick();
    }
}

// A device this user may not open: the banner stays the fixed one, and a box (and a line on the
// terminal) tells what the system said and how to join the device's group; an open that fails
// for another reason adds nothing.
TEST_F(SourceControlTest, PortThisUserMayNotOpenIsExplainedBesidesTheBanner) {
    struct Case {
        bool english;
        bool denied;
        const char* caption;
        std::vector<std::string> parts;  // what the hint must hold
    } cases[] = {
        {true, true, "Serial port",
         {"Cannot open /dev/ttyUSB0: Permission denied.", "group uucp", "sudo adduser $USER uucp", "log in again"}},
        {false, true, "Porta seriale",
         {"Impossibile aprire /dev/ttyUSB0: Permission denied.", "gruppo uucp", "sudo adduser $USER uucp",
          "uscire dalla sessione e rientrare"}},
        {true, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.english ? "English" : "Italian") + (c.denied ? ", denied" : ", missing"));
        banners.clear();
        dialogs.shown.clear();
        dialogs.notes.clear();
        writeSettings(c.english ? "[settaggi]\nenglish=1\n" : "[settaggi]\nenglish=0\n");
        create();
        devices.serial.openSucceeds = false;
        devices.serial.denied.reset();
        if (c.denied) devices.serial.denied = PortAccessDenied{"/dev/ttyUSB0", "uucp", "Permission denied"};
        form->start_btClick();
        EXPECT_EQ(shownBanners(), Strings{"Problem opening COMPort"});
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(devices.serial.isOpen);
        if (!c.denied) {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_TRUE(dialogs.notes.empty());
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, c.caption);
        EXPECT_EQ(dialogs.shown[0].buttons, Buttons::Ok);
        for (const std::string& part : c.parts) EXPECT_NE(dialogs.shown[0].text.find(part), std::string::npos) << part;
        EXPECT_EQ(dialogs.notes, Strings{dialogs.shown[0].text});
    }
}

TEST_F(SourceControlTest, PortDriverThatBreaksWhileOpeningIsReportedAndTheStartUndone) {
    ThrowingSerialDevice serial;
    serial.throwOnOpen = true;
    Devices set{serial, devices.receiver, devices.gps, devices.power};
    create(set);
    form->start_btClick();
    EXPECT_EQ(shownBanners(), Strings{"Failed opening COMPort"});
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(devices.power.held);
    EXPECT_TRUE(dialogs.errors.empty());
}

// A serial port whose link tells what it found of the receiver's rate.
class SerialDeviceWithNews : public testing::FakeSerialDevice {
public:
    std::optional<LineSpeedNews> TakeLineSpeedNews() override {
        std::optional<LineSpeedNews> taken;
        taken.swap(news);
        return taken;
    }
    std::optional<LineSpeedNews> news;
};

// The rate found is told once on the banner at the next monitor pass, in the driver's language,
// unless it is 9600, where the port was always opened, or no rate heard the receiver.
TEST_F(SourceControlTest, TheReceiversRateIsToldWhenItIsNot9600) {
    const struct {
        bool english;
        LineSpeedNews news;
        Strings told;
    } cases[] = {
        {true, {38400, true}, {"Receiver found at 38400 baud"}},
        {false, {4800, true}, {"Ricevitore trovato a 4800 baud"}},
        {true, {9600, true}, {}},
        {true, {9600, false}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.news.baud) + (c.news.heard ? " heard" : " not heard"));
        SerialDeviceWithNews serial;
        Devices set{serial, devices.receiver, devices.gps, devices.power};
        writeSettings(c.english ? "[settaggi]\nenglish=1\n" : "[settaggi]\nenglish=0\n");
        create(set);
        form->start_btClick();
        serial.news = c.news;
        banners.clear();
        form->Timer1Timer();
        form->Timer1Timer();
        EXPECT_EQ(shownBanners(), c.told);
        form->stop_btClick();
        form->FormDestroy();
        form.reset();
    }
}

TEST_F(SourceControlTest, PortDriverThatBreaksWhileClosingIsReportedAndStopGoesOn) {
    ThrowingSerialDevice serial;
    Devices set{serial, devices.receiver, devices.gps, devices.power};
    writeSettings("[settaggi]\nenglish=1\n");
    create(set);
    form->start_btClick();
    serial.throwOnClose = true;
    banners.clear();
    form->stop_btClick();
    EXPECT_EQ(shownBanners(), (Strings{"errore in chiusura GPS", "COMPort closed!\r\nTot journey 0\r\ntime 0"}));
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_EQ(soundsPlayed().back(), "stop.wav");
    EXPECT_TRUE(dialogs.errors.empty());
}

// --- START on the GPS service ------------------------------------------------------------------

TEST_F(SourceControlTest, GpsServiceOpensAndCloses) {
    devices.gps.present = true;
    create();  // Italian: the open message has no Italian form
    form->start_btClick();
    EXPECT_EQ(shownBanners(), Strings{"GPS opened..."});
    EXPECT_TRUE(devices.gps.open);
    EXPECT_TRUE(form->Timer1.enabled());
    EXPECT_TRUE(devices.serial.calls.empty());
    EXPECT_TRUE(devices.receiver.calls.empty());
    form->stop_btClick();
    EXPECT_FALSE(devices.gps.open);
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_EQ(lastBanner(), "COMPort chiusa!\r\nTot percorso 0\r\ntempo 0");  // the same words as for the port
    EXPECT_EQ(soundsPlayed(), (Strings{"start.WAV", "stop.wav"}));
}

TEST_F(SourceControlTest, GpsServiceThatDoesNotOpenIsReportedWithTheHint) {
    struct Case {
        bool english;
        const char* hint;
        const char* banner;
    } cases[] = {
        {true, "", "Failed open GPS. Check settings of your device"},
        {true, " maybe GPS not enabled", "Failed open GPS. Check settings of your device maybe GPS not enabled"},
        {false, " maybe GPS not enabled",
         "Fallita apertura GPS. Controlla i settings del dispositivo maybe GPS not enabled"},
        {false, "", "Fallita apertura GPS. Controlla i settings del dispositivo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        banners.clear();
        sound.played.clear();
        devices.gps.present = true;
        devices.gps.open = false;
        devices.gps.openSucceeds = false;
        devices.gps.hint = c.hint;
        writeSettings(c.english ? "[settaggi]\nenglish=1\n" : "");
        create();
        form->start_btClick();
        EXPECT_EQ(shownBanners(), Strings{c.banner});
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_FALSE(devices.power.held);
        EXPECT_EQ(form->Image1.imageName(), "splash");
        EXPECT_EQ(soundsPlayed(), Strings{"start.WAV"});

        // GpsRunning is false again, so the next START opens the service again.
        devices.gps.openSucceeds = true;
        form->start_btClick();
        EXPECT_EQ(lastBanner(), "GPS opened...");
        EXPECT_TRUE(devices.gps.open);
        EXPECT_TRUE(form->GpsRunning);
        form->stop_btClick();
    }
}

TEST_F(SourceControlTest, GpsServiceThatDoesNotCloseKeepsTheSourceRunning) {
    devices.gps.present = true;
    devices.gps.closeSucceeds = false;
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    sound.played.clear();
    banners.clear();

    form->stop_btClick();
    EXPECT_EQ(shownBanners(), Strings{"Failed closing GPS!"});  // and no summary
    EXPECT_TRUE(form->GpsRunning);
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_TRUE(sound.played.empty());
    EXPECT_FALSE(devices.power.held);
    EXPECT_EQ(form->Image1.imageName(), "splash");

    // START now only resets the monitor and lets the tick run again.
    form->start_btClick();
    EXPECT_EQ(soundsPlayed(), Strings{"startavvio.WAV"});
    EXPECT_EQ(shownBanners(), Strings{"Failed closing GPS!"});
    EXPECT_TRUE(form->Timer1.enabled());

    // A later STOP tries the close again.
    devices.gps.closeSucceeds = true;
    form->stop_btClick();
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_FALSE(devices.gps.open);
    EXPECT_EQ(lastBanner(), "COMPort closed!\r\nTot journey 0\r\ntime 0");
    EXPECT_EQ(soundsPlayed().back(), "stop.wav");
}

// --- STOP --------------------------------------------------------------------------------------

TEST_F(SourceControlTest, StopRightAfterStartSumsUpNothing) {
    struct Case {
        const char* settings;
        const char* summary;
    } cases[] = {
        {"[settaggi]\nenglish=1\n", "COMPort closed!\r\nTot journey 0\r\ntime 0"},
        {"[settaggi]\nenglish=0\n", "COMPort chiusa!\r\nTot percorso 0\r\ntempo 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        banners.clear();
        sound.played.clear();
        devices.receiver.calls.clear();
        writeSettings(c.settings);
        create();
        form->start_btClick();
        form->stop_btClick();
        EXPECT_EQ(lastBanner(), c.summary);
        EXPECT_EQ(soundsPlayed(), (Strings{"start.WAV", "stop.wav"}));
        EXPECT_EQ(devices.receiver.calls, (Strings{"start", "pause"}));
        EXPECT_FALSE(devices.serial.isOpen);
        EXPECT_FALSE(form->GpsRunning);
        EXPECT_FALSE(form->Timer1.enabled());
        EXPECT_FALSE(form->state.MonitoringActive);
        EXPECT_FALSE(devices.power.held);
        EXPECT_FALSE(form->Timer2.enabled());
    }
}

// The receiver falls silent (a pulled cable): for two seconds the window shows the last fix, then
// no fix at all (the grey radar, an empty signal bar) rather than a sweeping radar and a full bar;
// when the receiver speaks again the radar turns on.
TEST_F(SourceControlTest, SilentReceiverShowsNoFixAfterThreeSeconds) {
    writeSettings("[settaggi]\nenglish=1\nautos=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveSeconds(20);
    ASSERT_EQ(form->Image1.imageName().rfind("radar_88_88 ", 0), 0u) << form->Image1.imageName();
    ASSERT_EQ(form->signal.position(), 50);
    std::vector<std::string> pictures;
    std::vector<std::int64_t> bars;
    for (int i = 0; i < 6; ++i) {
        clock.advanceMs(1000);
        form->Timer1Timer();  // nothing from the receiver
        pictures.push_back(form->Image1.imageName());
        bars.push_back(form->signal.position());
    }
    EXPECT_NE(pictures[1], "radar_88_88_grey");
    EXPECT_EQ(bars[1], 50);
    EXPECT_EQ(std::vector<std::string>(pictures.begin() + 2, pictures.end()),
              std::vector<std::string>(4, "radar_88_88_grey"));
    EXPECT_EQ(std::vector<std::int64_t>(bars.begin() + 2, bars.end()), std::vector<std::int64_t>(4, 0));
    EXPECT_EQ(form->Label1.color(), kGrey);
    pass();
    EXPECT_EQ(form->Image1.imageName().rfind("radar_88_88 ", 0), 0u) << form->Image1.imageName();
    EXPECT_EQ(form->signal.position(), 50);
}

// A receiver pulled out mid-section: three seconds later a notice that stays says so, with one
// sound, and the current speed shows "-" instead of a 0 the car is not doing. Once it talks again
// the notice goes and the section carries on, the time without fixes bridged.
TEST_F(SourceControlTest, LostReceiverIsToldUntilItTalksAgainAndTheSectionGoesOn) {
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    startRoad();
    // A receiver that has not spoken yet right after START is no receiver lost (it may be being
    // looked for at the usual rates), though the display greys as for any silence.
    for (int i = 0; i < 12; ++i) {
        clock.advanceMs(1000);
        form->Timer1Timer();
    }
    EXPECT_FALSE(form->notice.visible());
    EXPECT_EQ(form->Image1.imageName(), "ledGrigio");
    driveTo(3.0);
    ASSERT_TRUE(form->state.MonitoringActive);
    const double kmAtLoss = carKm();
    const double totalAtLoss = form->state.TotalDistance;
    const int stopSounds = timesPlayed("stop.wav");

    int silentPasses = 0;
    while (!form->notice.visible() && silentPasses < 10) {
        clock.advanceMs(1000);
        form->Timer1Timer();  // nothing from the receiver
        ++silentPasses;
    }
    EXPECT_EQ(silentPasses, 3);
    EXPECT_EQ(form->noticeText.text(), "GPS signal lost");
    EXPECT_EQ(form->attvel.text(), "-");
    EXPECT_EQ(timesPlayed("stop.wav"), stopSounds + 1);
    form->chooseMenuItem(form->MenuItem17);
    EXPECT_EQ(form->noticeText.text(), "Segnale GPS perso");
    form->chooseMenuItem(form->MenuItem17);
    form->noticeTapped();  // a tap does not hide it
    for (int i = 0; i < 30; ++i) {
        clock.advanceMs(1000);
        form->Timer1Timer();
    }
    EXPECT_TRUE(form->notice.visible());
    EXPECT_EQ(form->attvel.text(), "-");
    EXPECT_EQ(timesPlayed("stop.wav"), stopSounds + 1);  // one sound

    pass();  // the receiver is back, the car 1.1 km further on
    EXPECT_FALSE(form->notice.visible());
    EXPECT_EQ(form->attvel.text(), "120");
    driveSeconds(10);
    EXPECT_TRUE(form->state.MonitoringActive);
    EXPECT_FALSE(form->Label1.text().empty());
    EXPECT_EQ(form->Label1.color(), kWhite);
    // What was driven without fixes counts: the straight line across the gap on a straight road.
    EXPECT_NEAR(form->state.TotalDistance - totalAtLoss, carKm() - kmAtLoss, 0.15);
    EXPECT_NEAR(std::stod(form->Label1.text()), 120.0, 2.0);

    // STOP while the receiver is silent again ends the notice with the source.
    for (int i = 0; i < 4; ++i) {
        clock.advanceMs(1000);
        form->Timer1Timer();
    }
    ASSERT_EQ(form->noticeText.text(), "GPS signal lost");
    form->stop_btClick();
    EXPECT_TRUE(form->noticeText.text().starts_with("COMPort closed!"));
}

// A receiver never heard since START is told lost once the search of its rate has had its time.
TEST_F(SourceControlTest, ReceiverNeverHeardIsToldLostAfterFifteenSeconds) {
    writeSettings("[settaggi]\nenglish=0\n");
    create();
    form->start_btClick();
    int passes = 0;
    while (!form->notice.visible() && passes < 30) {
        clock.advanceMs(1000);
        form->Timer1Timer();
        ++passes;
    }
    // On the first pass 15 s after the port was opened (START's banner took a second of them).
    const std::uint64_t sinceOpen = clock.tickMs() - form->state.LastBlockTick;
    EXPECT_GE(sinceOpen, 15000u);
    EXPECT_LT(sinceOpen, 16000u);
    EXPECT_EQ(form->noticeText.text(), "Segnale GPS perso");
    EXPECT_EQ(timesPlayed("stop.wav"), 1);
}

// STOP's summary stays after its banner has gone, until a tap or the next START.
TEST_F(SourceControlTest, StopSummaryStaysUntilATapOrTheNextStart) {
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.3);
    form->stop_btClick();
    ASSERT_TRUE(form->notice.visible());
    EXPECT_EQ(form->noticeText.text(), lastBanner());
    EXPECT_TRUE(form->noticeText.text().starts_with("COMPort closed!\r\nTot journey 1\r\ntime 00:0"));
    clock.advanceMs(600000);
    EXPECT_TRUE(form->notice.visible());
    form->chooseMenuItem(form->MenuItem17);
    EXPECT_TRUE(form->noticeText.text().starts_with("COMPort chiusa!\r\nTot percorso 1\r\ntempo 00:0"));
    form->noticeTapped();
    EXPECT_FALSE(form->notice.visible());

    form->start_btClick();
    form->stop_btClick();
    ASSERT_TRUE(form->notice.visible());
    form->start_btClick();
    EXPECT_FALSE(form->notice.visible());
}

TEST_F(SourceControlTest, StopAfterADriveSumsUpDistanceAndTimeAndClearsTheDisplay) {
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(5.3);
    ASSERT_FALSE(form->Label1.text().empty());
    const int seconds =
        static_cast<int>((static_cast<double>(clock.tickMs()) - tickOf(form->state.StartTime)) / 1000.0 + 0.5);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);

    form->stop_btClick();
    // The first few hundred metres go by before the average starts, so 5 of the 5.3 km count.
    EXPECT_EQ(lastBanner(), std::string("COMPort closed!\r\nTot journey 5\r\ntime ") + time);
    for (const Label* label : {&form->Label1, &form->attvel, &form->sugg2km, &form->sugg2min})
        EXPECT_EQ(label->text(), "") << label->name();
    EXPECT_EQ(form->Image1.imageName(), "splash");
    EXPECT_EQ(form->state.StatusPictureName, "splash");
    EXPECT_EQ(form->signal.position(), 0);
}

// A journal that cannot be written must not keep STOP from closing the port: the error is
// reported and the sequence goes on, so the driver is never stuck with a source that won't stop.
TEST_F(SourceControlTest, StopClosesThePortWhenTheJournalCannotBeWritten) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(2.0);
    ASSERT_FALSE(form->state.PendingRecord.empty());
    makeSettingsUnwritable();
    form->stop_btClick();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_FALSE(form->GpsRunning);
    EXPECT_FALSE(devices.serial.isOpen);
    EXPECT_EQ(timesPlayed("stop.wav"), 1);
}

TEST_F(SourceControlTest, StopShowsTheHoursOfTheDayOfALongJourney) {
    writeSettings("[settaggi]\nenglish=1\n");
    create();
    form->start_btClick();
    startRoad();
    for (int guard = 0; guard < 20 && form->state.StartTime == 0.0; ++guard) pass();
    ASSERT_GT(form->state.StartTime, 0.0);
    clock.advanceMs(25ull * 3600 * 1000);
    form->stop_btClick();
    EXPECT_EQ(lastBanner(), "COMPort closed!\r\nTot journey 0\r\ntime 01:00:00");
}

TEST_F(SourceControlTest, StopWhileNotRunningOnlyStopsTheTick) {
    create();
    form->stop_btClick();
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(devices.serial.calls.empty());

    form->start_btClick();
    form->stop_btClick();
    banners.clear();
    sound.played.clear();
    form->stop_btClick();  // a second STOP
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(sound.played.empty());
    EXPECT_FALSE(form->Timer1.enabled());
    EXPECT_FALSE(form->state.MonitoringActive);
}

// --- START and STOP do not run inside each other ---------------------------------------------

TEST_F(SourceControlTest, TapsWhileStartRunsAreIgnored) {
    struct Case {
        const char* name;
        void (TForm1::*tap)();
    } cases[] = {{"START", &TForm1::start_btClick}, {"STOP", &TForm1::stop_btClick}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound.played.clear();
        devices.serial.calls.clear();
        create();
        bool tapped = false;
        // A tap that arrives while the start message slides in.
        pump.hook = [&] {
            if (!tapped && form->alert.top() != AlertBanner::kParkedTop) {
                tapped = true;
                (form.get()->*c.tap)();
            }
        };
        form->start_btClick();
        pump.hook = nullptr;
        ASSERT_TRUE(tapped);
        EXPECT_EQ(soundsPlayed(), Strings{"start.WAV"});
        EXPECT_EQ(devices.serial.calls, (Strings{"close", "open com7:", "setup"}));
        EXPECT_TRUE(form->GpsRunning);
        EXPECT_TRUE(form->Timer1.enabled());
        EXPECT_FALSE(form->CommandBusy);
        form->stop_btClick();
    }
}

// --- the keep-alive ----------------------------------------------------------------------------

TEST_F(SourceControlTest, DeviceIsKeptAwakeOnlyWhileRunningAndTheWindowIsActive) {
    create();
    form->FormActivate();  // nothing runs: nothing is held
    EXPECT_EQ(devices.power.requests, 0);
    EXPECT_FALSE(form->Timer2.enabled());

    form->start_btClick();
    EXPECT_TRUE(devices.power.held);
    EXPECT_TRUE(form->Timer2.enabled());

    form->FormDeactivate();  // another window in front
    EXPECT_FALSE(devices.power.held);
    EXPECT_FALSE(form->Timer2.enabled());
    form->FormActivate();
    EXPECT_TRUE(devices.power.held);
    EXPECT_TRUE(form->Timer2.enabled());

    form->stop_btClick();
    EXPECT_FALSE(devices.power.held);
    EXPECT_FALSE(form->Timer2.enabled());
    const int requests = devices.power.requests;
    form->FormActivate();
    EXPECT_EQ(devices.power.requests, requests);
    EXPECT_FALSE(devices.power.held);
}

// A device no group of users may open (root:root 0600): the box names no group to join (never
// root's), says the port is closed to ordinary users and shows the udev rule that opens it.
TEST_F(SourceControlTest, PortClosedToOrdinaryUsersIsExplainedWithTheRuleThatOpensIt) {
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Italian");
        dialogs.shown.clear();
        writeSettings(english ? "[settaggi]\nenglish=1\n" : "[settaggi]\nenglish=0\n");
        create();
        devices.serial.openSucceeds = false;
        devices.serial.denied = PortAccessDenied{"/dev/ttyUSB0", "", "Permission denied"};
        form->start_btClick();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const std::string& text = dialogs.shown[0].text;
        for (const std::string part :
             {english ? "Cannot open /dev/ttyUSB0: Permission denied." : "Impossibile aprire /dev/ttyUSB0: Permission denied.",
              english ? "closed to ordinary users" : "chiusa agli utenti ordinari", "/etc/udev/rules.d",
              "    KERNEL==\"ttyUSB0\", GROUP=\"dialout\", MODE=\"0660\"\n", "sudo udevadm trigger"})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string part : {"adduser $USER root", "group root", "gruppo root", "its group", "il suo gruppo"})
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

}  // namespace
}  // namespace sectavel
