/*
 * Builds the Linux devices and services from the program folder and joins them, with the recorder
 * fed by the receiver or by gpsd. Members are built in the order the class declares them, so each
 * stands before whatever takes a reference to it.
 */
#include "program/LinuxDevices.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/ControlText.h"

#include "program/ProgramSettings.h"
#include "settings/SettingsFile.h"

namespace sectavel {

std::string lineSpeedNote(const std::string& device, const LineSpeedNews& news) {
    if (news.heard) return "receiver on " + device + " heard at " + std::to_string(news.baud) + " baud";
    std::string rates;
    for (std::size_t i = 0; i < kReceiverLineSpeeds.size(); ++i) {
        // Only the last rate is preceded by "or": with three rates, i = 1 adds a comma and i = 2
        // adds " or ", giving "A, B or C".
        if (i > 0) rates += i + 1 == kReceiverLineSpeeds.size() ? " or " : ", ";
        rates += std::to_string(kReceiverLineSpeeds[i]);
    }
    return "no NMEA sentences heard on " + device + " at " + rates + " baud; staying at " +
           std::to_string(news.baud) + " baud";
}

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
    // On the receiver thread; the device changes only while it stands paused.
    link_.setLineSpeedListener([this](const LineSpeedNews& news) {
        // The newline is added after the escaping, so it stays a real line end.
        const std::string line = std::string(program_invocation_short_name) + ": " +
                                 escapeControlCharacters(lineSpeedNote(port_.device().string(), news)) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    });
}

void LinuxDevices::Recording::StartRecording() {
    recorder_.StartRecording();
    // The recorder starts first because only then does recording() tell whether a file is open;
    // otherwise gpsd gets no sink.
    gps_.setNmeaSink(recorder_.recording() ? &recorder_ : nullptr);
}

void LinuxDevices::Recording::StopRecording() {
    gps_.setNmeaSink(nullptr);
    recorder_.StopRecording();
}

}  // namespace sectavel
