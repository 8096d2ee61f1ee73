/*
 * Lets one process at a time hold a program folder and lets a later start signal the holder.
 * startInstance tries the lock without blocking, then either binds a datagram socket as the new
 * holder or sends the raise word to the existing one, repeating until one succeeds or patience
 * runs out. Both sides find the same socket because its name is a hash of the folder's resolved
 * path. The lock must be held before the socket is bound, and the socket is removed before the
 * lock goes.
 */
#include "program/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "program/FolderLock.h"

namespace sectavel {
namespace fs = std::filesystem;

namespace {

constexpr char kRaiseWord[] = "raise";
constexpr std::size_t kRaiseWordSize = sizeof(kRaiseWord) - 1;
// How often a later start looks again for the holder's socket (or a freed lock) while it waits.
constexpr auto kRetryPause = std::chrono::milliseconds(10);
// At most this many messages are read at one call, so that a flood cannot hold the caller.
constexpr int kMessagesPerCall = 64;

std::string errorText(int error) { return std::generic_category().message(error); }

// The folder, made 0700 when missing; accepted only when it is a real folder of this user's that
// nobody else may enter.
bool privateFolder(const fs::path& folder, std::string& trouble) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        trouble = "cannot make " + folder.string() + ": " + errorText(errno);
        return false;
    }
    // O_NOFOLLOW with O_DIRECTORY makes a link or a plain file at the last path component fail
    // here, and fstat on the descriptor then judges the very folder that was opened.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        trouble = "cannot open " + folder.string() + ": " + errorText(errno);
        return false;
    }
    struct stat status {};
    const bool read = ::fstat(descriptor, &status) == 0;
    ::close(descriptor);
    if (!read || status.st_uid != ::geteuid()) {
        trouble = folder.string() + " belongs to another user";
        return false;
    }
    // Any single group or other bit refuses the folder: mode 0750 leaves 0050 under the mask and
    // fails, 0700 leaves 0 and passes.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        trouble = folder.string() + " is open to other users";
        return false;
    }
    return true;
}

// FNV-1a, 64 bits: a stable name for a folder's path, the same in every build.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The bytes are taken as unsigned, since a signed char holding 0x80 or above would be
    // sign-extended and change the upper bits too; the multiplication wraps modulo 2^64.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool socketAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // One byte must remain for the terminating zero: with the 108 bytes of sun_path on Linux, 107
    // fit and 108 are refused, not cut.
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The raise socket of the lock's holder, bound afresh: whatever stands at the path was left by an
// earlier holder (the lock says none other runs), so it is removed first.
int listenForRaises(const fs::path& path, std::string& trouble) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        trouble = "the raise socket's path is too long: " + path.string();
        return -1;
    }
    // bind fails on a path that already exists, even a dead socket's, so the removal must come
    // first; a missing path is the normal case.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        trouble = "cannot remove the old raise socket " + path.string() + ": " + errorText(errno);
        return -1;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        trouble = "cannot make the raise socket: " + errorText(errno);
        return -1;
    }
    const int on = 1;
    // Credentials are switched on before bind gives the socket its name, so no message can arrive
    // without the sender's uid that takeRaises demands.
    if (::setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        trouble = "cannot listen on " + path.string() + ": " + errorText(errno);
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

enum class Sent { delivered, nobodyThere };

// One datagram to the holder's socket; never blocks. A full queue means the holder is there with
// raises waiting already.
Sent sendRaise(const fs::path& path) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) return Sent::nobodyThere;
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return Sent::nobodyThere;
    const ssize_t sent = ::sendto(descriptor, kRaiseWord, kRaiseWordSize, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(descriptor);
    if (sent == static_cast<ssize_t>(kRaiseWordSize)) return Sent::delivered;
    // A socket file without a listener gives ECONNREFUSED and a missing one ENOENT; both count as
    // nobodyThere, which startInstance answers by trying again while patience lasts.
    return sent < 0 && (error == EAGAIN || error == EWOULDBLOCK) ? Sent::delivered : Sent::nobodyThere;
}

enum class Locked { taken, heldByAnother, failed };

Locked tryLock(int descriptor, std::string& trouble) {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Locked::heldByAnother;
        trouble = "cannot lock the program folder: " + errorText(errno);
        return Locked::failed;
    }
    return Locked::taken;
}

}  // namespace

std::optional<fs::path> raiseSocketFolder(const EnvironmentLookup& environment, const fs::path& sharedTemporary,
                                          std::string* trouble) {
    std::string why;
    const char* runtime = environment("XDG_RUNTIME_DIR");
    // An unset, empty or relative value skips this choice without a reason, so why stays empty and
    // only the fallback's trouble is reported below.
    if (runtime && *runtime && fs::path(runtime).is_absolute()) {
        const fs::path folder = fs::path(runtime) / "sectavel";
        if (privateFolder(folder, why)) return folder;
    }
    const fs::path folder = sharedTemporary / ("sectavel-" + std::to_string(::getuid()));
    std::string fallbackWhy;
    if (privateFolder(folder, fallbackWhy)) return folder;
    if (trouble) *trouble = why.empty() ? fallbackWhy : why + "; " + fallbackWhy;
    return std::nullopt;
}

fs::path raiseSocketPath(const fs::path& socketFolder, const fs::path& programFolder) {
    std::error_code ec;
    fs::path canonical = fs::canonical(programFolder, ec);
    // canonical fails when the folder cannot be resolved, for instance when it does not exist; the
    // absolute path still gives a name, but with links unresolved.
    if (ec) canonical = fs::absolute(programFolder, ec).lexically_normal();
    // Sixteen hexadecimal digits and the terminating zero: a hash of 0xff gives
    // 00000000000000ff.raise.
    std::array<char, 17> name{};
    std::snprintf(name.data(), name.size(), "%016llx", static_cast<unsigned long long>(fnv1a(canonical.native())));
    return socketFolder / (std::string(name.data()) + ".raise");
}

InstanceLock::InstanceLock(int lockDescriptor, int socketDescriptor, fs::path socketPath)
    : lock_(lockDescriptor), socket_(socketDescriptor), socketPath_(std::move(socketPath)) {}

// The source is left with -1 in both descriptors, so its release neither closes them nor unlinks
// the socket now owned here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : lock_(std::exchange(other.lock_, -1)),
      socket_(std::exchange(other.socket_, -1)),
      socketPath_(std::move(other.socketPath_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // What this object holds goes first; overwriting the descriptors would leak them and keep
        // the old lock taken.
        release();
        lock_ = std::exchange(other.lock_, -1);
        socket_ = std::exchange(other.socket_, -1);
        socketPath_ = std::move(other.socketPath_);
    }
    return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() noexcept {
    // The socket goes while the lock is still held: no later holder's socket can be removed.
    if (socket_ >= 0) {
        ::unlink(socketPath_.c_str());
        ::close(socket_);
        socket_ = -1;
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

bool InstanceLock::takeRaises() {
    if (socket_ < 0) return false;
    bool raised = false;
    // A signal also uses up a turn. Several raise words in one call merge into a single true.
    for (int i = 0; i < kMessagesPerCall; ++i) {
        std::array<char, 16> word{};
        iovec part{word.data(), word.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t size = ::recvmsg(socket_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (size < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waiting
        }
        const ucred* sender = nullptr;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
                header->cmsg_len == CMSG_LEN(sizeof(ucred)))
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(header));
        }
        const bool fromThisUser = sender && sender->uid == ::getuid();
        // The 16-byte buffer is longer than the word, so a message of 6 bytes fails the size test
        // below, and one of 20 is also marked MSG_TRUNC.
        const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
        if (fromThisUser && whole && static_cast<std::size_t>(size) == kRaiseWordSize &&
            std::memcmp(word.data(), kRaiseWord, kRaiseWordSize) == 0)
            raised = true;
    }
    return raised;
}

InstanceStart startInstance(const fs::path& programFolder, const std::optional<fs::path>& socketFolder,
                            std::chrono::milliseconds patience) {
    InstanceStart start;
    LockFileOpening opening = openFolderLockFile(programFolder);
    if (opening.result != LockFileOpening::Result::opened) {
        start.role = InstanceStart::Role::refused;
        start.lockFileNotPlain = opening.result == LockFileOpening::Result::notAPlainFile;
        start.trouble = std::move(opening.trouble);
        return start;
    }
    // From here this function owns the descriptor: it passes to InstanceLock when the lock is
    // taken and is closed on the other ways out.
    const int lockDescriptor = opening.descriptor;
    const fs::path socketPath = socketFolder ? raiseSocketPath(*socketFolder, programFolder) : fs::path();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        switch (tryLock(lockDescriptor, start.trouble)) {
            case Locked::taken: {
                recordLockHolder(lockDescriptor, "sectavel");
                start.role = InstanceStart::Role::first;
                // A socket that cannot be made does not give up the lock: the role stays first,
                // trouble tells why, and raiseDescriptor returns -1.
                const int socketDescriptor = socketFolder ? listenForRaises(socketPath, start.trouble) : -1;
                start.lock = InstanceLock(lockDescriptor, socketDescriptor, socketPath);
                return start;
            }
            case Locked::failed:
                ::close(lockDescriptor);
                start.role = InstanceStart::Role::refused;
                return start;
            case Locked::heldByAnother:
                // This leaves only the switch; the loop goes on to the raise below.
                break;
        }
        if (socketFolder && sendRaise(socketPath) == Sent::delivered) {
            start.role = InstanceStart::Role::raised;
            break;
        }
        // Checked after the attempt, so even zero patience tries lock and socket once. Without a
        // socket folder the answer is immediate. With 10 ms pauses, 3 seconds allow at most about
        // 300 rounds.
        if (!socketFolder || std::chrono::steady_clock::now() >= deadline) {
            start.role = InstanceStart::Role::running;
            start.holder = lockHolder(lockDescriptor);
            break;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    ::close(lockDescriptor);
    return start;
}

InstanceStart startInstance(const fs::path& programFolder) {
    std::string trouble;
    const auto folder = raiseSocketFolder([](const char* name) { return std::getenv(name); }, "/tmp", &trouble);
    InstanceStart start = startInstance(programFolder, folder);
    // In the other roles trouble is left as it is, so the reason for a refusal is not overwritten.
    if (!folder && start.role == InstanceStart::Role::first)
        start.trouble = "no raise socket, a later start will not bring this window forward: " + trouble;
    return start;
}

}  // namespace sectavel
