// WAV playback through libsndfile and ALSA. What reaches the device is captured with ALSA's
// "file" plugin, which writes the samples it is given into a file and drops them on the null
// device; no sound card is needed.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/AlsaSoundPlayer.h"
#include "tests/support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;

const fs::path kSounds = SECTAVEL_SOUNDS;

// An ALSA device that writes what is played, as raw samples, into `out`.
std::string captureDevice(const fs::path& out) {
    return "file:'" + out.string() + "',raw";
}

std::vector<std::int16_t> readCapture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

struct Sound {
    SF_INFO info{};
    std::vector<std::int16_t> samples;  // interleaved
};

Sound readSound(const fs::path& file) {
    Sound sound;
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &sound.info);
    if (!f) return sound;
    sound.samples.resize(static_cast<std::size_t>(sound.info.frames * sound.info.channels));
    const sf_count_t got = sf_readf_short(f, sound.samples.data(), sound.info.frames);
    sound.samples.resize(static_cast<std::size_t>(got * sound.info.channels));
    sf_close(f);
    return sound;
}

// A tone written with libsndfile in the given layout.
void writeTone(const fs::path& file, int rate, int channels, int format, sf_count_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * 37) % 20000 - 10000);
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
}

TEST(AlsaSoundPlayer, EachShippedSoundReachesTheDeviceWhole) {
    // The names are fixed, the case counts.
    for (const char* name :
         {"start.WAV", "stop.wav", "startavvio.WAV", "passaggioTutor.WAV", "fineTutor.WAV", "alarm.wav"}) {
        SCOPED_TRACE(name);
        const fs::path file = kSounds / name;
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_LT(fs::file_size(file), 100'000u);

        const Sound sound = readSound(file);
        ASSERT_EQ(sound.samples.size(), static_cast<std::size_t>(sound.info.frames));
        EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(sound.info.channels, 1);
        EXPECT_EQ(sound.info.samplerate, 22050);
        const double seconds = static_cast<double>(sound.info.frames) / sound.info.samplerate;
        EXPECT_GE(seconds, 0.3);
        EXPECT_LE(seconds, 1.5);

        testing::TempFolder folder;
        const fs::path out = folder.path() / "played.raw";
        AlsaSoundPlayer player{captureDevice(out)};
        player.play(file);
        EXPECT_EQ(readCapture(out), sound.samples);  // every sample, in order, and nothing more
    }
}

TEST(AlsaSoundPlayer, TheFileDecidesRateAndChannels) {
    testing::TempFolder folder;
    struct Layout {
        const char* name;
        int rate, channels, format;
    };
    for (const Layout& layout : {Layout{"stereo 44.1 kHz", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                 Layout{"mono 8 kHz, 8 bit", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                                 Layout{"mono 48 kHz, float", 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT}}) {
        SCOPED_TRACE(layout.name);
        const fs::path wav = folder.path() / "tone.wav";
        const fs::path out = folder.path() / "played.raw";
        fs::remove(out);
        writeTone(wav, layout.rate, layout.channels, layout.format, 5000);
        AlsaSoundPlayer{captureDevice(out)}.play(wav);
        const Sound sound = readSound(wav);
        ASSERT_EQ(sound.samples.size(), std::size_t{5000} * static_cast<std::size_t>(layout.channels));
        EXPECT_EQ(readCapture(out), sound.samples);
    }
}

TEST(AlsaSoundPlayer, AFileThatCannotBePlayedLeavesTheDeviceAlone) {
    testing::TempFolder folder;
    const fs::path out = folder.path() / "played.raw";
    std::ofstream(folder.path() / "text.wav") << "this is not a sound";
    std::ofstream(folder.path() / "empty.wav").flush();
    writeTone(folder.path() / "silent.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0);
    fs::create_directory(folder.path() / "folder.wav");

    AlsaSoundPlayer player{captureDevice(out)};
    for (const char* name : {"missing.wav", "text.wav", "empty.wav", "silent.wav", "folder.wav", ""}) {
        SCOPED_TRACE(name);
        player.play(folder.path() / name);
        EXPECT_FALSE(fs::exists(out));  // the device was never opened
    }
    // The program folder's own sounds folder named with the wrong case is a missing file too.
    player.play(kSounds / "START.wav");
    EXPECT_FALSE(fs::exists(out));
}

TEST(AlsaSoundPlayer, NoUsableDeviceReturnsWithoutASound) {
    // No card 99, a name ALSA does not know, the null device, and whatever this machine's
    // default is (no card at all on a build server): each returns, none throws or crashes.
    for (const char* device : {"hw:99,0", "no-such-device", "null", "default"}) {
        SCOPED_TRACE(device);
        AlsaSoundPlayer player{device};
        EXPECT_NO_THROW(player.play(kSounds / "startavvio.WAV"));
        EXPECT_NO_THROW(player.play(kSounds / "missing.wav"));
    }
}

}  // namespace
}  // namespace sectavel
