#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "input/BlockSink.h"
#include "platform/DriveRecorder.h"

namespace sectavel {

// A drive's raw NMEA data written to logs/drive-YYYYMMDD-HHMMSS.nmea in the program folder (the
// local time the file was opened), one file per START–STOP, so that `sectavel-cli replay` reads
// it back as a plain log. The bytes go in as the source hands them over, nothing added.
//
// Bounded: past kMaxFileBytes a drive goes on in a new file (a new name from the time then; in
// the same second as an existing file, "-2", "-3", ... before ".nmea"). Before every write the
// free space of the logs folder is read; below kMinFreeBytes the recording stops. A write that
// fails stops it too. Either is kept as the trouble the window takes and shows; the source is
// never touched. A file that got nothing is removed when the recording ends.
//
// Threads: StartRecording, StopRecording and TakeTrouble on the window thread; blockRead on the
// thread that reads the source, never at the same time as the first two (the receiver stands
// paused while they run). The trouble is an atomic handed from one to the other.
class NmeaRecorder : public BlockSink, public DriveRecorder {
public:
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;   // 64 MiB
    static constexpr std::uint64_t kMinFreeBytes = 64ull << 20;   // 64 MiB

    // Free bytes for an unprivileged writer on the file system holding the folder; nullopt when
    // it cannot be read (then nothing is refused on that account).
    using FreeSpace = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
    // The local time a file is named after.
    using LocalTime = std::function<std::tm()>;

    struct Options {
        std::uint64_t maxFileBytes = kMaxFileBytes;
        std::uint64_t minFreeBytes = kMinFreeBytes;
        FreeSpace freeSpace;  // empty: statvfs
        LocalTime localTime;  // empty: the system's local time
    };

    // `enabled` is asked at each START (the settings file may have changed).
    NmeaRecorder(std::filesystem::path programFolder, std::function<bool()> enabled);
    NmeaRecorder(std::filesystem::path programFolder, std::function<bool()> enabled, Options options);
    ~NmeaRecorder() override;
    NmeaRecorder(const NmeaRecorder&) = delete;
    NmeaRecorder& operator=(const NmeaRecorder&) = delete;

    void StartRecording() override;
    void StopRecording() override;
    Trouble TakeTrouble() override;
    void blockRead(std::string_view block) override;

    // A drive is being recorded (window thread, or the reading thread while it writes).
    bool recording() const { return fd_ >= 0; }
    // The file being written now; empty when none.
    const std::filesystem::path& currentFile() const { return current_; }
    // The size past which a drive goes on in a new file.
    std::uint64_t maxFileBytes() const { return options_.maxFileBytes; }

    // statvfs: f_bavail blocks of f_frsize bytes.
    static std::optional<std::uint64_t> freeSpaceOf(const std::filesystem::path& folder);
    // "drive-YYYYMMDD-HHMMSS"
    static std::string baseName(const std::tm& local);

private:
    bool openFile();  // a new file under a fresh name; false (trouble kept) when it cannot be
    void closeFile();
    void fail(Trouble trouble);
    bool spaceLeft();

    std::filesystem::path logs_;
    std::function<bool()> enabled_;
    Options options_;
    int fd_ = -1;
    std::filesystem::path current_;
    std::uint64_t written_ = 0;
    std::atomic<Trouble> trouble_{Trouble::None};
};

}  // namespace sectavel
