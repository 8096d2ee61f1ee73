#include "common/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace sectavel {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& target, const char* what, int error) {
    throw FileWriteError("cannot save " + target.string() + ": " + what + ": " + std::strerror(error), error, target);
}

// Closes and removes the temporary file unless it has been renamed into place.
class TemporaryFile {
public:
    TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void renamed() { path_.clear(); }

private:
    int fd_;
    fs::path path_;
};

// The process id in a name ".<name>.<pid>.<n>.tmp", or nothing when the name is not one of ours.
std::optional<long> temporaryFileOwner(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::size_t serialDot = name.rfind('.');
    if (serialDot == std::string_view::npos || !digits(name.substr(serialDot + 1))) return std::nullopt;
    name = name.substr(0, serialDot);
    const std::size_t pidDot = name.rfind('.');
    // At least one character of the target's name between the leading dot and the pid.
    if (pidDot == std::string_view::npos || pidDot < 2 || !digits(name.substr(pidDot + 1))) return std::nullopt;
    long pid = 0;
    const std::string_view pidText = name.substr(pidDot + 1);
    if (std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ec != std::errc() || pid <= 0 ||
        pid > INT_MAX)
        return std::nullopt;
    return pid;
}

bool processAlive(long pid) {
    // EPERM: it exists but belongs to someone else; only ESRCH says there is no such process.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::mutex scratchMutex;
fs::path scratchFolder;  // lexically normal and absolute; empty when none

// Is `folder` the scratch folder or inside it?
bool inScratchFolder(const fs::path& folder) {
    const std::lock_guard lock(scratchMutex);
    if (scratchFolder.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    if (ec) return false;
    auto outer = scratchFolder.begin();
    auto inner = absolute.begin();
    for (; outer != scratchFolder.end(); ++outer, ++inner) {
        if (outer->empty()) break;  // the trailing separator of a folder name
        if (inner == absolute.end() || *inner != *outer) return false;
    }
    return true;
}

}  // namespace

void setScratchFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path normal = folder.empty() ? fs::path() : fs::absolute(folder, ec).lexically_normal();
    const std::lock_guard lock(scratchMutex);
    scratchFolder = ec ? fs::path() : std::move(normal);
}

bool writesWaitForStorage(const fs::path& folder) { return !inScratchFolder(folder); }

void writeFileAtomically(const fs::path& target, std::string_view data) {
    fs::path dest = target;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) dest = std::move(resolved);
    }
    fs::path folder = dest.parent_path();
    if (folder.empty()) folder = ".";

    static std::atomic<unsigned> serial{0};
    int fd = -1;
    fs::path tmpPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(1, '.');
        name.append(dest.filename().string()).append(1, '.').append(std::to_string(::getpid()));
        name.append(1, '.').append(std::to_string(serial.fetch_add(1))).append(".tmp");
        tmpPath = folder / name;
        fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) fail(target, "cannot create a temporary file", errno);
    TemporaryFile tmp(fd, tmpPath);

    struct stat old {};
    if (::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(tmp.fd(), old.st_mode & 07777);

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(target, "write failed", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    const bool durable = writesWaitForStorage(folder);
    if (durable && ::fsync(tmp.fd()) != 0) fail(target, "fsync failed", errno);
    if (tmp.close() != 0) fail(target, "close failed", errno);
    if (::rename(tmp.path().c_str(), dest.c_str()) != 0) fail(target, "rename failed", errno);
    tmp.renamed();
    if (!durable) return;

    // The new file is in place already; a folder that cannot be synced does not undo the write.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::size_t removeStaleTemporaryFiles(const fs::path& folder) noexcept {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        try {
            const std::optional<long> pid = temporaryFileOwner(it->path().filename().string());
            if (!pid || processAlive(*pid)) continue;
            // Only plain files: never a link, a folder or a device that happens to bear such a name.
            std::error_code statError;
            if (!fs::is_regular_file(it->symlink_status(statError)) || statError) continue;
            if (::unlink(it->path().c_str()) == 0) ++removed;
        } catch (...) {
            // A name that cannot be handled is left alone.
        }
    }
    return removed;
}

}  // namespace sectavel
