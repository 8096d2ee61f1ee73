#include "platform/linux/AlsaSoundPlayer.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/linux/RuntimeLibrary.h"

#ifndef SECTAVEL_LIBASOUND_SONAME
#error "SECTAVEL_LIBASOUND_SONAME must name the ALSA library to load (set by platform/linux/Services.cmake)"
#endif
#ifndef SECTAVEL_LIBSNDFILE_SONAME
#error "SECTAVEL_LIBSNDFILE_SONAME must name libsndfile to load (set by platform/linux/Services.cmake)"
#endif

namespace sectavel {
namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA and libsndfile, bound at the first sound: a program that plays none never loads them.
struct SoundLibraries {
    decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler = nullptr;
    decltype(&::snd_pcm_open) snd_pcm_open = nullptr;
    decltype(&::snd_pcm_nonblock) snd_pcm_nonblock = nullptr;
    decltype(&::snd_pcm_set_params) snd_pcm_set_params = nullptr;
    decltype(&::snd_pcm_writei) snd_pcm_writei = nullptr;
    decltype(&::snd_pcm_recover) snd_pcm_recover = nullptr;
    decltype(&::snd_pcm_drain) snd_pcm_drain = nullptr;
    decltype(&::snd_pcm_close) snd_pcm_close = nullptr;
    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_readf_short) sf_readf_short = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
};

// The libraries, or nullptr (told once on standard error) when either cannot be loaded.
const SoundLibraries* soundLibraries() {
    static const std::unique_ptr<SoundLibraries> libraries = []() -> std::unique_ptr<SoundLibraries> {
        RuntimeLibrary alsa(SECTAVEL_LIBASOUND_SONAME, "no sounds");
        RuntimeLibrary sndfile(SECTAVEL_LIBSNDFILE_SONAME, "no sounds");
        auto l = std::make_unique<SoundLibraries>();
#define SECTAVEL_BIND(library, name) l->name = library.function<decltype(&::name)>(#name)
        SECTAVEL_BIND(alsa, snd_lib_error_set_handler);
        SECTAVEL_BIND(alsa, snd_pcm_open);
        SECTAVEL_BIND(alsa, snd_pcm_nonblock);
        SECTAVEL_BIND(alsa, snd_pcm_set_params);
        SECTAVEL_BIND(alsa, snd_pcm_writei);
        SECTAVEL_BIND(alsa, snd_pcm_recover);
        SECTAVEL_BIND(alsa, snd_pcm_drain);
        SECTAVEL_BIND(alsa, snd_pcm_close);
        SECTAVEL_BIND(sndfile, sf_open);
        SECTAVEL_BIND(sndfile, sf_readf_short);
        SECTAVEL_BIND(sndfile, sf_close);
#undef SECTAVEL_BIND
        if (!alsa.loaded() || !sndfile.loaded()) return nullptr;
        // ALSA's own messages are silenced for the whole process.
        l->snd_lib_error_set_handler(&quietAlsa);
        return l;
    }();
    return libraries.get();
}

// Frames read from the file and handed to the device at a time.
constexpr sf_count_t kChunkFrames = 1024;
// The latency asked of the device: enough to ride over a busy window thread elsewhere.
constexpr unsigned kLatencyUs = 100'000;
// Underruns and suspends recovered from in a row before the sound is given up.
constexpr int kMaxRecoveries = 8;

struct SoundFile {
    const SoundLibraries& lib;
    SNDFILE* file = nullptr;
    explicit SoundFile(const SoundLibraries& libraries) : lib(libraries) {}
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile() {
        if (file) lib.sf_close(file);
    }
};

struct Pcm {
    const SoundLibraries& lib;
    snd_pcm_t* pcm = nullptr;
    explicit Pcm(const SoundLibraries& libraries) : lib(libraries) {}
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
    ~Pcm() {
        if (pcm) lib.snd_pcm_close(pcm);
    }
};

// Writes all `frames` frames, riding over underruns; false when the device gives up.
bool writeAll(const SoundLibraries& lib, snd_pcm_t* pcm, const short* samples, snd_pcm_uframes_t frames,
              int channels) {
    int recoveries = 0;
    while (frames > 0) {
        const snd_pcm_sframes_t written = lib.snd_pcm_writei(pcm, samples, frames);
        if (written < 0) {
            if (++recoveries > kMaxRecoveries) return false;
            if (lib.snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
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

AlsaSoundPlayer::AlsaSoundPlayer(std::string device) : device_(std::move(device)) {}

void AlsaSoundPlayer::play(const std::filesystem::path& file) {
    try {
        const SoundLibraries* libraries = soundLibraries();
        if (!libraries) return;
        const SoundLibraries& lib = *libraries;
        SF_INFO info{};
        SoundFile sound(lib);
        sound.file = lib.sf_open(file.c_str(), SFM_READ, &info);
        if (!sound.file || info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) return;

        // Opened without waiting: a device held by another program must not stall the window.
        Pcm device(lib);
        if (lib.snd_pcm_open(&device.pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return;
        if (lib.snd_pcm_nonblock(device.pcm, 0) < 0) return;  // the writes and the drain do wait
        if (lib.snd_pcm_set_params(device.pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                   static_cast<unsigned>(info.channels),
                                   static_cast<unsigned>(info.samplerate),
                                   1 /* resample in software if the device needs it */, kLatencyUs) < 0)
            return;

        std::vector<short> buffer(static_cast<std::size_t>(kChunkFrames) *
                                  static_cast<std::size_t>(info.channels));
        for (;;) {
            const sf_count_t frames = lib.sf_readf_short(sound.file, buffer.data(), kChunkFrames);
            if (frames <= 0) break;
            if (!writeAll(lib, device.pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(frames),
                          info.channels))
                return;
        }
        // Returns when the last sample has been played.
        lib.snd_pcm_drain(device.pcm);
    } catch (...) {
        // Out of memory for the buffer: no sound, as with any other failure.
    }
}

}  // namespace sectavel
