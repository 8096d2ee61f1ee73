#include "program/LinuxDevices.h"

#include <utility>

#include "program/ProgramSettings.h"
#include "settings/SettingsFile.h"

namespace sectavel {

LinuxDevices::LinuxDevices(const std::filesystem::path& programFolder, EventPump& windowEvents,
                           std::function<void()> wakeWindow)
    : port_(portEntriesFrom(programFolder / kSettingsFileName)),
      link_(port_, clock_),
      handOff_(windowEvents),
      gps_(gpsdAddressFrom(programFolder / kSettingsFileName)),
      receiver_(link_, handOff_, share_),
      devices_{link_, receiver_, gps_, power_} {
    handOff_.setWakeUp(std::move(wakeWindow));
}

}  // namespace sectavel
