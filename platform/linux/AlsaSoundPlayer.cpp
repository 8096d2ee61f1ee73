#include "platform/linux/AlsaSoundPlayer.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace sectavel {
namespace {

// Frames read from the file and handed to the device at a time.
constexpr sf_count_t kChunkFrames = 1024;
// The latency asked of the device: enough to ride over a busy window thread elsewhere.
constexpr unsigned kLatencyUs = 100'000;
// Underruns and suspends recovered from in a row before the sound is given up.
constexpr int kMaxRecoveries = 8;

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct SoundFile {
    SNDFILE* file = nullptr;
    SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile() {
        if (file) sf_close(file);
    }
};

struct Pcm {
    snd_pcm_t* pcm = nullptr;
    Pcm() = default;
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
    ~Pcm() {
        if (pcm) snd_pcm_close(pcm);
    }
};

// Writes all `frames` frames, riding over underruns; false when the device gives up.
bool writeAll(snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames, int channels) {
    int recoveries = 0;
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, frames);
        if (written < 0) {
            if (++recoveries > kMaxRecoveries) return false;
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
            continue;
        }
        recoveries = 0;
        const auto done = static_cast<snd_pcm_uframes_t>(written);
        samples += static_cast<std::ptrdiff_t>(done) * channels;
        frames -= done;
    }
    return true;
}

}  // namespace

AlsaSoundPlayer::AlsaSoundPlayer(std::string device) : device_(std::move(device)) {
    static std::once_flag silenced;
    std::call_once(silenced, [] { snd_lib_error_set_handler(&quietAlsa); });
}

void AlsaSoundPlayer::play(const std::filesystem::path& file) {
    try {
        SF_INFO info{};
        SoundFile sound;
        sound.file = sf_open(file.c_str(), SFM_READ, &info);
        if (!sound.file || info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) return;

        // Opened without waiting: a device held by another program must not stall the window.
        Pcm device;
        if (snd_pcm_open(&device.pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
        if (snd_pcm_nonblock(device.pcm, 0) < 0) return;  // the writes and the drain do wait
        if (snd_pcm_set_params(device.pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate),
                               1 /* resample in software if the device needs it */, kLatencyUs) < 0)
            return;

        std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames) *
                                  static_cast<std::size_t>(info.channels));
        for (;;) {
            const sf_count_t frames = sf_readf_short(sound.file, buffer.data(), kChunkFrames);
            if (frames <= 0) break;
            if (!writeAll(device.pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(frames), info.channels))
                return;
        }
        // Returns when the last sample has been played.
        snd_pcm_drain(device.pcm);
    } catch (...) {
        // Out of memory for the buffer: no sound, as with any other failure.
    }
}

}  // namespace sectavel
