#pragma once

#include <QObject>

#include <filesystem>
#include <memory>

#include "app/MainWindow.h"
#include "input/ReceiverThread.h"
#include "input/SerialLink.h"
#include "input/WindowHandOff.h"
#include "platform/Devices.h"
#include "platform/linux/DbusPowerServices.h"
#include "platform/linux/GpsdService.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"

namespace sectavel::qt {

// Headless of the window's own event processing: the hand-off is served from the event loop,
// which is what processing the window's events means here.
class NothingMoreToProcess : public EventPump {
public:
    void processEvents() override {}
};

// The real devices of the desktop program: the serial port read by the receiver thread, gpsd,
// the keep-alive on the desktop's buses. The receiver's hand-offs are served from the Qt event
// loop by a queued call.
struct DesktopDevices {
    explicit DesktopDevices(const std::filesystem::path& settingsFile);
    ~DesktopDevices();
    DesktopDevices(const DesktopDevices&) = delete;
    DesktopDevices& operator=(const DesktopDevices&) = delete;

    // Gives the receiver the window's slot and running flag.
    void attach(TForm1& form) { receiverThread.attach(form.receiver, form.GpsRunning); }

    SystemClock linkClock;  // the receiver thread's own clock: it never touches the window
    TermiosPort port;
    SerialLink link;
    NothingMoreToProcess nothing;
    WindowHandOff handOff;
    QObject handOffContext;  // queued hand-offs die with it
    TMyThread receiverThread;
    GpsdService gps;
    DbusPowerServices power;
    Devices devices;
};

// Builds the devices. The same wiring as `sectavel-cli live`; to be replaced by the shared
// wiring of the Linux platform when it lands.
std::unique_ptr<DesktopDevices> makeDesktopDevices(const std::filesystem::path& programFolder);

}  // namespace sectavel::qt
