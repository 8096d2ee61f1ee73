#include "program/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/ControlText.h"

namespace sectavel {
namespace fs = std::filesystem;

namespace {

std::string errorText(int error) { return std::generic_category().message(error); }

// What the lock file says of its holder is read up to this many bytes.
constexpr std::size_t kHolderTextMax = 160;

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

LockFileOpening openFolderLockFile(const fs::path& programFolder) {
    LockFileOpening opening;
    const fs::path file = programFolder / kFolderLockFile;
    int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
    // A folder the user may not write in: a lock file already there still serves.
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) descriptor = ::open(file.c_str(), O_RDONLY | kOpenFlags);
    if (descriptor < 0) {
        const int error = errno;
        // O_NOFOLLOW meets a link at the lock file's place with ELOOP; a folder answers EISDIR.
        const bool notPlain = error == ELOOP || error == EISDIR;
        opening.result = notPlain ? LockFileOpening::Result::notAPlainFile : LockFileOpening::Result::failed;
        opening.trouble = error == ELOOP ? file.string() + " is a link, not a plain file"
                          : notPlain     ? file.string() + " is not a plain file"
                                         : "cannot open the lock file " + file.string() + ": " + errorText(error);
        return opening;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        opening.result = LockFileOpening::Result::notAPlainFile;
        opening.trouble = file.string() + " is not a plain file";
        return opening;
    }
    opening.result = LockFileOpening::Result::opened;
    opening.descriptor = descriptor;
    return opening;
}

void recordLockHolder(int descriptor, std::string_view program) {
    const int mode = ::fcntl(descriptor, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return;
    const std::string text = std::to_string(::getpid()) + " " + std::string(program) + "\n";
    if (::ftruncate(descriptor, 0) != 0) return;
    [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, text.data(), text.size(), 0);
}

std::string lockHolder(int descriptor) {
    std::array<char, kHolderTextMax> buffer{};
    const ssize_t size = ::pread(descriptor, buffer.data(), buffer.size(), 0);
    if (size <= 0) return {};
    std::string_view text(buffer.data(), static_cast<std::size_t>(size));
    if (const auto end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end);
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 == text.size()) return {};
    long pid = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + space, pid);
    if (error != std::errc() || rest != text.data() + space || pid <= 0) return {};
    return escapeControlCharacters(text.substr(space + 1)) + " (process " + std::to_string(pid) + ")";
}

FolderLock::FolderLock(FolderLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

FolderLockAttempt takeFolderLock(const fs::path& programFolder, std::string_view program) {
    FolderLockAttempt attempt;
    LockFileOpening opening = openFolderLockFile(programFolder);
    if (opening.result != LockFileOpening::Result::opened) {
        attempt.result = opening.result == LockFileOpening::Result::notAPlainFile
                             ? FolderLockAttempt::Result::notAPlainFile
                             : FolderLockAttempt::Result::failed;
        attempt.trouble = std::move(opening.trouble);
        return attempt;
    }
    const int descriptor = opening.descriptor;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            attempt.result = FolderLockAttempt::Result::heldByAnother;
            attempt.holder = lockHolder(descriptor);
        } else {
            attempt.result = FolderLockAttempt::Result::failed;
            attempt.trouble = "cannot lock the program folder " + programFolder.string() + ": " + errorText(errno);
        }
        ::close(descriptor);
        return attempt;
    }
    recordLockHolder(descriptor, program);
    attempt.result = FolderLockAttempt::Result::taken;
    attempt.lock = FolderLock(descriptor);
    return attempt;
}

std::string folderLockRefusal(const FolderLockAttempt& attempt, const fs::path& programFolder) {
    switch (attempt.result) {
        case FolderLockAttempt::Result::taken:
            return {};
        case FolderLockAttempt::Result::heldByAnother:
            return "the program folder " + programFolder.string() + " is in use by " +
                   (attempt.holder.empty() ? std::string("another program") : attempt.holder) +
                   "; nothing written, try again once it has ended";
        case FolderLockAttempt::Result::notAPlainFile:
            return attempt.trouble + "; remove it and try again (nothing written)";
        case FolderLockAttempt::Result::failed:
            break;
    }
    return attempt.trouble + " (nothing written)";
}

std::optional<FolderLock> lockFolderOrSay(const fs::path& programFolder, std::string_view program) {
    FolderLockAttempt attempt = takeFolderLock(programFolder, program);
    if (!attempt.lock) {
        const std::string line = std::string(program) + ": " + folderLockRefusal(attempt, programFolder) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return std::move(attempt.lock);
}

}  // namespace sectavel
