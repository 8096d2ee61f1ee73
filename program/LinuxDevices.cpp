#include "program/LinuxDevices.h"

#include <utility>

#include "program/ProgramSettings.h"
#include "settings/SettingsFile.h"

namespace sectavel {

LinuxDevices::LinuxDevices(const std::filesystem::path& programFolder, EventPump& windowEvents,
                           std::function<void()> wakeWindow, std::function<bool()> recordNmea)
    : port_(portEntriesFrom(programFolder / kSettingsFileName)),
      link_(port_, clock_),
      handOff_(windowEvents),
      gps_(gpsdAddressFrom(programFolder / kSettingsFileName)),
      recorder_(programFolder, std::move(recordNmea)),
      recording_(recorder_, gps_),
      receiver_(link_, handOff_, share_, &recorder_),
      devices_{link_, receiver_, gps_, power_, &recording_} {
    handOff_.setWakeUp(std::move(wakeWindow));
}

void LinuxDevices::Recording::StartRecording() {
    recorder_.StartRecording();
    gps_.setNmeaSink(recorder_.recording() ? &recorder_ : nullptr);
}

void LinuxDevices::Recording::StopRecording() {
    gps_.setNmeaSink(nullptr);
    recorder_.StopRecording();
}

}  // namespace sectavel
