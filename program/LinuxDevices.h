#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "input/ReceiverSlot.h"
#include "input/ReceiverThread.h"
#include "input/SerialLink.h"
#include "input/WindowHandOff.h"
#include "platform/Devices.h"
#include "platform/EventPump.h"
#include "platform/linux/AlsaSoundPlayer.h"
#include "platform/linux/DbusPowerServices.h"
#include "platform/linux/GpsdService.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"
#include "program/NmeaRecorder.h"

namespace sectavel {

// The real program's devices and services on Linux, built and wired once for every host of the
// window model (sectavel-cli live, a window's main()): the system clock, sound on the sound card,
// the serial port (its COM port map read from settings.ini at each open), the serial link, the
// receiver thread with its hand-off, gpsd (its address read from settings.ini at each open) and
// the power services on the desktop's buses.
//
// The receiver slot and GpsRunning live here, in receiverShare(), so that the receiver thread and
// the main window are both given them as they are built. The host builds its Platform from
// clock() and its own sound and dialogs, then the main window from devices() and receiverShare();
// this object must outlive the window.
//
// The host's part in the hand-off: windowEvents is what "process the window's pending events"
// means to it (a toolkit's event processing; nothing for a host without a display), and
// wakeWindow is called on the receiver thread whenever the receiver posts a hand-off, so that the
// host's event loop calls serveReceiver() on the window thread soon (a queued call in a toolkit,
// an eventfd in a poll() loop). The host's own event pump serves it too.
//
// When the serial link has found the receiver's rate (or heard it at none), a line says so on
// standard error (lineSpeedNote); the window tells the driver from the link's news.
//
// recordNmea is asked at each START whether the drive's raw NMEA data is to be written to logs/
// (NmeaRecorder): the blocks the receiver reads, or the sentences gpsd passes on. Empty: never.
// The line on standard error that tells how the receiver on `device` was heard: the rate found,
// or that no rate heard it and the one the port stays at.
std::string lineSpeedNote(const std::string& device, const LineSpeedNews& news);

class LinuxDevices {
public:
    LinuxDevices(const std::filesystem::path& programFolder, EventPump& windowEvents,
                 std::function<void()> wakeWindow, std::function<bool()> recordNmea = {});
    LinuxDevices(const LinuxDevices&) = delete;
    LinuxDevices& operator=(const LinuxDevices&) = delete;

    Clock& clock() { return clock_; }
    SoundPlayer& speaker() { return speaker_; }
    Devices& devices() { return devices_; }
    ReceiverShare& receiverShare() { return share_; }

    // Window thread: serves a hand-off the receiver posted; false when none was waiting.
    bool serveReceiver() { return handOff_.serve(); }
    // Window thread: its event loop begins or ends a wait for events (WindowHandOff::windowWaits).
    void windowWaits(bool waiting) { handOff_.windowWaits(waiting); }

    NmeaRecorder& recorder() { return recorder_; }

private:
    // The recorder as the window sees it: with gpsd as the source, gpsd is asked for its NMEA
    // sentences while a drive is recorded.
    class Recording : public DriveRecorder {
    public:
        Recording(NmeaRecorder& recorder, GpsdService& gps) : recorder_(recorder), gps_(gps) {}
        void StartRecording() override;
        void StopRecording() override;
        Trouble TakeTrouble() override { return recorder_.TakeTrouble(); }

    private:
        NmeaRecorder& recorder_;
        GpsdService& gps_;
    };

    SystemClock clock_;
    AlsaSoundPlayer speaker_;
    ReceiverShare share_;
    TermiosPort port_;
    SerialLink link_;
    WindowHandOff handOff_;
    GpsdService gps_;
    DbusPowerServices power_;
    NmeaRecorder recorder_;  // before the receiver, which writes to it
    Recording recording_;
    TMyThread receiver_;  // after everything it uses: stopped and joined first
    Devices devices_;
};

}  // namespace sectavel
