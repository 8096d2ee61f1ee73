#include "tools/cli/OutputFile.h"

#include <sys/stat.h>

#include <cerrno>

namespace sectavel {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace

std::optional<std::string> refusedOutputTarget(const std::filesystem::path& target) {
    struct stat own {};
    if (::lstat(target.c_str(), &own) != 0) return std::nullopt;  // nothing there yet, or the write will say why
    if (S_ISREG(own.st_mode)) return std::nullopt;
    const std::string name = target.string();
    if (!S_ISLNK(own.st_mode))
        return name + " is " + kindOf(own.st_mode) + ", not a regular file: it is not replaced";
    struct stat named {};
    if (::stat(target.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ELOOP)
            return name + " is a link to nothing (or a loop of links), not a regular file: it is not replaced";
        return std::nullopt;
    }
    if (S_ISREG(named.st_mode)) return std::nullopt;
    return name + " is a link to " + kindOf(named.st_mode) + ", not a regular file: it is not replaced";
}

}  // namespace sectavel
