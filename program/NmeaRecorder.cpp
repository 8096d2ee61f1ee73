/*
 * Writes blocks of raw data to numbered files in the logs folder, from StartRecording to
 * StopRecording. An open descriptor is what marks a recording as running: every failure closes it,
 * after which blockRead ignores further blocks until the next start. The cause waits in an atomic
 * until the window collects it.
 */
#include "program/NmeaRecorder.h"

#include "common/PrivateFiles.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace sectavel {

namespace {

std::tm systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Writes all of `bytes`; false on a failure (a short write that makes no progress included).
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since repeating it could loop forever.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

NmeaRecorder::NmeaRecorder(std::filesystem::path programFolder, std::function<bool()> enabled)
    : NmeaRecorder(std::move(programFolder), std::move(enabled), Options{}) {}

NmeaRecorder::NmeaRecorder(std::filesystem::path programFolder, std::function<bool()> enabled, Options options)
    : logs_(std::move(programFolder) / "logs"), enabled_(std::move(enabled)), options_(std::move(options)) {
    if (!options_.freeSpace) options_.freeSpace = &NmeaRecorder::freeSpaceOf;
    if (!options_.localTime) options_.localTime = &systemLocalTime;
}

NmeaRecorder::~NmeaRecorder() {
    closeFile();
}

std::optional<std::uint64_t> NmeaRecorder::freeSpaceOf(const std::filesystem::path& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    // Widened before multiplying, so the product is formed in 64 bits: 1000 blocks of 4096 bytes
    // give 4096000.
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

std::string NmeaRecorder::baseName(const std::tm& local) {
    char name[64];
    std::snprintf(name, sizeof name, "drive-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

void NmeaRecorder::StartRecording() {
    closeFile();
    trouble_ = Trouble::None;
    bool wanted = false;
    try {
        wanted = enabled_ && enabled_();
    } catch (const std::exception&) {
        wanted = false;
    }
    if (!wanted) return;
    std::error_code ec;
    createPrivateFolders(logs_, ec);
    if (ec) {
        fail(Trouble::WriteFailed);
        return;
    }
    // The folder must exist by now, because its free space is read through its path.
    if (!spaceLeft()) return;
    openFile();
}

void NmeaRecorder::StopRecording() {
    closeFile();
}

DriveRecorder::Trouble NmeaRecorder::TakeTrouble() {
    // Reading and clearing are one step, so a trouble stored meanwhile by the reading thread is
    // not lost.
    return trouble_.exchange(Trouble::None);
}

void NmeaRecorder::blockRead(std::string_view block) {
    if (fd_ < 0 || block.empty()) return;
    // Blocks are never split between files. With a limit of 100, 80 + 20 stays and 90 + 20 opens a
    // new file; a block of 150 goes whole into an empty one.
    if (written_ > 0 && written_ + block.size() > options_.maxFileBytes) {
        closeFile();
        if (!openFile()) return;
    }
    if (!spaceLeft()) return;
    if (!writeAll(fd_, block)) {
        fail(Trouble::WriteFailed);
        return;
    }
    written_ += block.size();
}

bool NmeaRecorder::spaceLeft() {
    const std::optional<std::uint64_t> free = options_.freeSpace(logs_);
    if (free && *free < options_.minFreeBytes) {
        fail(Trouble::DiskNearlyFull);
        return false;
    }
    return true;
}

bool NmeaRecorder::openFile() {
    const std::string base = baseName(options_.localTime());
    // O_EXCL makes an existing name fail instead of being overwritten, so the suffix climbs from
    // none to "-2" and on to "-999"; any other error ends the search.
    for (int n = 1; n < 1000; ++n) {
        const std::filesystem::path file = logs_ / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".nmea");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            current_ = file;
            written_ = 0;
            return true;
        }
        if (errno != EEXIST) break;
    }
    fail(Trouble::WriteFailed);
    return false;
}

void NmeaRecorder::closeFile() {
    if (fd_ < 0) return;
    // fsync brings delayed write errors to light before the descriptor is gone; an empty file
    // skips it, as it is removed below.
    const bool synced = written_ == 0 || ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (written_ == 0) {
        std::error_code ec;
        std::filesystem::remove(current_, ec);  // a drive that brought nothing leaves no file
    } else if ((!synced || !closed) && trouble_.load() == Trouble::None) {
        trouble_ = Trouble::WriteFailed;
    }
    current_.clear();
    written_ = 0;
}

void NmeaRecorder::fail(Trouble trouble) {
    closeFile();
    // Stored after closing, so the given cause replaces a WriteFailed that closeFile may have set.
    trouble_ = trouble;
}

}  // namespace sectavel
