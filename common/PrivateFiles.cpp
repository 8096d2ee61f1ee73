#include "common/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sectavel {
namespace fs = std::filesystem;

void createPrivateFolders(const fs::path& folder, std::error_code& error) noexcept {
    error.clear();
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (part.empty() || part == made.root_path() || part == "." || part == "..") continue;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) error = ec ? ec : std::make_error_code(std::errc::not_a_directory);
}

void createPrivateFolders(const fs::path& folder) {
    std::error_code error;
    createPrivateFolders(folder, error);
    if (error) throw fs::filesystem_error("cannot create the folder", folder, error);
}

bool keepPrivate(const fs::path& path, PathKind kind) noexcept {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (kind == PathKind::Folder ? O_DIRECTORY : 0);
    const int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return false;
    struct stat status {};
    bool changed = false;
    if (::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid() &&
        (kind == PathKind::Folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode))) {
        const mode_t allowed = kind == PathKind::Folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
        const mode_t mode = status.st_mode & 07777;
        const mode_t tight = mode & allowed;
        if (tight != mode) changed = ::fchmod(descriptor, tight) == 0;
    }
    ::close(descriptor);
    return changed;
}

}  // namespace sectavel
