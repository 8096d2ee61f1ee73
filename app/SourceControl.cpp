// Choosing the position source, and the START, STOP and undo sequences that open and close it.

#include <exception>
#include <string>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "input/SerialPortIo.h"
#include "journal/DateTimeText.h"
#include "monitor/Indicators.h"

namespace sectavel {

void TForm1::SelectSourceMode() {
    state.UseGpsDriver = GpsLibraryLoaded && !MenuItem15.checked();
    comport.setVisible(!state.UseGpsDriver);
    Label2.setVisible(!state.UseGpsDriver);
}

void TForm1::resetMonitor() {
    state.Fix.latitude = 0.0;
    state.Fix.longitude = 0.0;
    state.Fix.signal = 0;
    state.Fix.speed = 0.0;
    state.AnchorLat = state.AnchorLon = 0.0;
    state.ProbeLat = state.ProbeLon = 0.0;
    state.TotalDistance = 0.0;
    state.StartTime = state.LastSampleTime = 0.0;
    state.StartTick = state.LastSampleTick = 0;
    state.NoFixCount = 0;
    state.RadarFrame = 1;
    state.Tracking = false;
    state.PendingRecord.clear();
    state.AwaitedLine = AwaitedGantry::None;
    state.CrossingPending = false;
    state.RecentCount = state.RecentNext = 0;
    state.DerivedFromLat = state.DerivedFromLon = 0.0;
    state.EndAtLine = false;
    sectionEnd_.clear();
    clearDisplay();
}

void TForm1::clearDisplay() {
    Label1.setText("");
    attvel.setText("");
    sugg2km.setText("");
    sugg2min.setText("");
    signal.setPosition(0);
}

void TForm1::StartSource() {
    Timer1.setEnabled(false);
    restoreDriversLimit();  // a restart, or the end of a section
    resetMonitor();
    if (!autoSearchOn()) state.MonitoringActive = true;
    monitor_.indicators().showPicture(autoSearchOn() && !state.MonitoringActive ? kPicRadarGrey : kPicLedGrey);
    platform_.events.processEvents();

    if (GpsRunning) {  // a restart, or the next section after an end gantry: the source stays open
        Timer1.setEnabled(true);
        return;
    }

    GpsRunning = true;
    // The receiver has its time to speak before it counts as silent: a block left in the slot
    // from before is no news of a receiver gone.
    state.ReceiverLost = false;
    state.HeardSinceStart = false;
    state.LastBlockSerial = receiver.numberedSnapshot().serial;
    state.LastBlockTick = platform_.clock.tickMs();
    keepAlive_.KeepAwake();
    platform_.sound.play(soundPath("start.WAV"));
    // Before the source opens: the receiver stands paused (or was never started), and the GPS
    // service asks for the sentences it should pass on as it connects.
    if (devices_.recorder) devices_.recorder->StartRecording();

    const bool english = englishOn();
    if (state.UseGpsDriver) {
        if (devices_.gps.OpenGpsDevice()) {
            mostraalert("GPS opened...");
        } else {
            const std::string hint = devices_.gps.EnabledHint();
            mostraalert(texts::kGpsOpenFailed.pick(english) + hint);
            AbortStart();
            return;
        }
    } else {
        try {
            devices_.serial.CloseCOMPort();
            if (!devices_.serial.OpenCOMPort("com" + comport.text() + ":") || !devices_.serial.SetupCOMPort()) {
                mostraalert("Problem opening COMPort");
                const auto denied = devices_.serial.OpenDenied();
                AbortStart();
                if (denied) tellPortDenied(*denied, english);
                return;
            }
            mostraalert(texts::kComPortReceiving.pick(english));
        } catch (const std::exception&) {
            mostraalert("Failed opening COMPort");
            AbortStart();
            return;
        }
        devices_.receiver.StartReceiver();
    }
    platform_.events.processEvents();
    Timer1.setEnabled(true);
    state.SampleCount = 0;
}

bool TForm1::closeSource() {
    try {
        if (state.UseGpsDriver) {
            if (!devices_.gps.CloseGpsDevice()) {
                mostraalert("Failed closing GPS!");
                return false;
            }
        } else {
            devices_.receiver.PauseReceiver();
            devices_.serial.CloseCOMPort();
        }
    } catch (const std::exception&) {
        mostraalert("errore in chiusura GPS");
    }
    if (devices_.recorder) devices_.recorder->StopRecording();  // the source is closed, the receiver paused
    return true;
}

void TForm1::reportRecordingTrouble() {
    if (!devices_.recorder) return;
    if (alert.top() != AlertBanner::kParkedTop) return;  // a banner is showing: told at the next chance
    switch (devices_.recorder->TakeTrouble()) {
    case DriveRecorder::Trouble::None:
        return;
    case DriveRecorder::Trouble::DiskNearlyFull:
        mostraalert(texts::kRecordingDiskFull.pick(englishOn()));
        return;
    case DriveRecorder::Trouble::WriteFailed:
        mostraalert(texts::kRecordingWriteFailed.pick(englishOn()));
        return;
    }
}

void TForm1::reportLineSpeed() {
    if (alert.top() != AlertBanner::kParkedTop) return;  // a banner is showing: told at the next chance
    const auto news = devices_.serial.TakeLineSpeedNews();
    if (!news || !news->heard || news->baud == kFirstLineSpeed) return;
    mostraalert(texts::receiverLineSpeed(englishOn(), news->baud));
}

void TForm1::StopSource() {
    keepAlive_.ReleaseKeepAwake();
    Timer1.setEnabled(false);
    if (GpsRunning) closeStretch();
    restoreDriversLimit();
    state.MonitoringActive = false;
    if (!GpsRunning) return;

    // The journey's time from the monotonic tick: a clock change on the way does not alter it.
    const std::string elapsed =
        state.StartTime > 0.0 ? elapsedText(secondsBetween(state.StartTick, platform_.clock.tickMs()) / 86400.0) : "0";
    clearDisplay();
    monitor_.indicators().loadPicture(kPicSplash);

    if (!closeSource()) return;  // the GPS service is still open: GpsRunning stays, STOP may be tried again
    GpsRunning = false;
    state.ReceiverLost = false;
    notice_.setReceiverLost(false);
    platform_.sound.play(soundPath("stop.wav"));
    reportRecordingTrouble();  // one met after the last monitor pass

    const std::string distance = std::to_string(roundHalfUp(state.TotalDistance));
    // The summary stays on the notice until a tap or the next START.
    notice_.hold(texts::journeySummary(true, distance, elapsed), texts::journeySummary(false, distance, elapsed));
    mostraalert(texts::journeySummary(englishOn(), distance, elapsed));
}

void TForm1::receiverLost(bool lost) {
    notice_.setReceiverLost(lost);
    if (lost) platform_.sound.play(soundPath("stop.wav"));
}

void TForm1::tellPortDenied(const PortAccessDenied& denied, bool english) {
    const std::string hint = texts::portDeniedHint(english, denied.device, denied.reason, denied.group);
    platform_.dialogs.note(hint);
    platform_.dialogs.message(texts::kPortDeniedCaption.pick(english), hint, Buttons::Ok);
}

void TForm1::AbortStart() {
    keepAlive_.ReleaseKeepAwake();
    Timer1.setEnabled(false);
    state.MonitoringActive = false;
    clearDisplay();
    monitor_.indicators().loadPicture(kPicSplash);
    if (!closeSource()) return;
    GpsRunning = false;
    state.ReceiverLost = false;
    notice_.setReceiverLost(false);
}

}  // namespace sectavel
