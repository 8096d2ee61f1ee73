#pragma once

// One program per program folder. The first start takes the folder's lock (`program/FolderLock.h`:
// an exclusive flock on `.sectavel.lock`, which the kernel drops when the process ends) and, while it
// holds it, listens on a raise socket of its own in the user's private runtime folder. A later
// start on the same folder finds the lock taken, sends the raise word to that socket and ends;
// a start on another folder takes another lock and runs. A lock file that is not a plain file, or
// cannot be opened or locked, refuses the start: the window never runs without the lock.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "program/ProgramFolder.h"

namespace sectavel {

struct InstanceStart;

// The user's private folder for raise sockets: $XDG_RUNTIME_DIR/sectavel when XDG_RUNTIME_DIR is an
// absolute path, else <sharedTemporary>/sectavel-<uid>. Made with mode 0700 when missing; a folder
// that is a link, is not this user's, or lets the group or others in is refused, and the next one
// is tried. nullopt when none will do (the program then runs without being raised); `trouble`
// says why.
std::optional<std::filesystem::path> raiseSocketFolder(const EnvironmentLookup& environment,
                                                       const std::filesystem::path& sharedTemporary,
                                                       std::string* trouble = nullptr);

// The raise socket of a program folder in a raise-socket folder: named from the folder's
// canonical path, so two names of one folder give one socket and two folders two sockets.
std::filesystem::path raiseSocketPath(const std::filesystem::path& socketFolder,
                                      const std::filesystem::path& programFolder);

// The held lock of a program folder and, when it could be made, its raise socket. The lock lasts
// as long as the object (and the process); the socket is removed when it ends.
class InstanceLock {
public:
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // The descriptor to watch for readability (a raise may be waiting); -1 when there is no socket.
    int raiseDescriptor() const { return socket_; }
    // Reads every waiting message without blocking; true when one of them is the raise word sent by
    // this user. Anything else (another user, another word, a longer message) is dropped.
    bool takeRaises();

private:
    friend InstanceStart startInstance(const std::filesystem::path&, const std::optional<std::filesystem::path>&,
                                       std::chrono::milliseconds);
    InstanceLock(int lockDescriptor, int socketDescriptor, std::filesystem::path socketPath);
    void release() noexcept;

    int lock_ = -1;
    int socket_ = -1;
    std::filesystem::path socketPath_;
};

struct InstanceStart {
    enum class Role {
        first,    // this process holds the folder: `lock` is set
        raised,   // another process holds the folder and has been sent the raise word
        running,  // another process holds the folder and could not be reached within the patience
                  // (`holder` names it when the lock file does)
        refused   // the lock could not be taken for another reason (`trouble`): the program does
                  // not run, since it would write the folder unguarded
    };
    Role role = Role::refused;
    std::optional<InstanceLock> lock;
    // What went wrong on the way, for standard error: no lock, or no raise socket.
    std::string trouble;
    // Refused because something other than a plain file stands at the lock file's place.
    bool lockFileNotPlain = false;
    // Who holds the folder, when another process does and its lock file says: "sectavel-cli live
    // (process 4321)".
    std::string holder;
};

// Takes the folder's lock, or raises the process that holds it. While another process holds the
// lock and cannot be reached yet (it is still starting), tries again for up to `patience`; a holder
// that ends meanwhile leaves the lock to this start. `socketFolder` from raiseSocketFolder().
InstanceStart startInstance(const std::filesystem::path& programFolder,
                            const std::optional<std::filesystem::path>& socketFolder,
                            std::chrono::milliseconds patience = std::chrono::seconds(3));

// The same for this process: the raise-socket folder from its environment, under /tmp by default.
InstanceStart startInstance(const std::filesystem::path& programFolder);

}  // namespace sectavel
