#pragma once

#include <filesystem>
#include <string>

#include "platform/SoundPlayer.h"

namespace sectavel {

// Plays WAV files (anything libsndfile reads) on an ALSA device, in this process, and returns
// when the sound has been played out to the end.
//
// A file that cannot be read, a device that cannot be opened or set up for the file's rate and
// channels, or a device in use by another program (the device is opened without waiting for it)
// make play return at once without a sound. Nothing is reported and nothing throws. ALSA's own
// messages on standard error are silenced for the whole process: the program keeps no
// diagnostic log. ALSA and libsndfile are loaded at the first sound; where they are not installed
// the program is silent, which is told once on standard error.
//
// One call at a time: the window thread plays its sounds one after the other.
class AlsaSoundPlayer final : public SoundPlayer {
public:
    // `device` is an ALSA PCM name: "default" (through the sound server or the first card),
    // "null", "hw:1,0", or "file:'/path/out.raw',raw" to capture what would be played.
    explicit AlsaSoundPlayer(std::string device = "default");

    void play(const std::filesystem::path& file) override;

private:
    std::string device_;
};

}  // namespace sectavel
