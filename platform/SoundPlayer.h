#pragma once

#include <filesystem>

namespace sectavel {

// Plays a WAV file by path and returns when the sound has ended. A missing file or no sound
// device returns at once; the caller never learns the result.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::filesystem::path& file) = 0;
};

}  // namespace sectavel
