#include "app/qt/Devices.h"

#include <QMetaObject>

namespace sectavel::qt {

DesktopDevices::DesktopDevices(const std::filesystem::path& settingsFile)
    : port(settingsFile),
      link(port, linkClock),
      handOff(nothing),
      receiverThread(link, handOff),
      gps(settingsFile),
      devices{link, receiverThread, gps, power} {
    // Posted on the receiver thread; served on the window thread by its event loop.
    handOff.setWakeUp([this] {
        QMetaObject::invokeMethod(&handOffContext, [this] { handOff.serve(); }, Qt::QueuedConnection);
    });
}

DesktopDevices::~DesktopDevices() = default;

std::unique_ptr<DesktopDevices> makeDesktopDevices(const std::filesystem::path& programFolder) {
    return std::make_unique<DesktopDevices>(programFolder / "settings.ini");
}

}  // namespace sectavel::qt
