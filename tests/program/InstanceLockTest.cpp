// One program per program folder, on real folders, locks, sockets and processes: the first start
// holds the folder, a later one raises it and ends, whatever an earlier run or another user left in
// the way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program/InstanceLock.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;
using Role = InstanceStart::Role;
using namespace std::chrono_literals;

// A socket bound at a path by someone who does not hold the folder's lock.
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& path) {
        descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(descriptor_); }
    bool bound() const { return bound_; }
    bool received() const {
        char byte = 0;
        return ::recv(descriptor_, &byte, 1, MSG_DONTWAIT) >= 0;
    }

private:
    int descriptor_ = -1;
    bool bound_ = false;
};

bool sendTo(const fs::path& path, const std::string& message) {
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool sent = ::sendto(descriptor, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == static_cast<ssize_t>(message.size());
    ::close(descriptor);
    return sent;
}

bool waitReadable(int descriptor, int milliseconds) {
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) == 1;
}

class InstanceLockTest : public ::testing::Test {
protected:
    fs::path sockets() const { return runtime_.path() / "sectavel"; }
    const fs::path& folder() const { return program_.path(); }
    void SetUp() override { ASSERT_EQ(raiseSocketFolder(environment(), shared_.path()), sockets()); }

    EnvironmentLookup environment() const {
        return [this](const char* name) -> const char* {
            return std::string(name) == "XDG_RUNTIME_DIR" ? runtime_.path().c_str() : nullptr;
        };
    }
    InstanceStart start(std::chrono::milliseconds patience = 3s) const {
        return startInstance(folder(), sockets(), patience);
    }

    testing::TempFolder runtime_, shared_, program_;
};

TEST_F(InstanceLockTest, TheFirstStartHoldsTheFolderALaterOneRaisesItAnotherFolderRuns) {
    InstanceStart first = start();
    ASSERT_EQ(first.role, Role::first) << first.trouble;
    ASSERT_TRUE(first.lock);
    EXPECT_TRUE(first.trouble.empty()) << first.trouble;
    EXPECT_GE(first.lock->raiseDescriptor(), 0);
    EXPECT_TRUE(fs::exists(folder() / ".sectavel.lock"));
    EXPECT_FALSE(first.lock->takeRaises());  // nothing sent yet

    const InstanceStart second = start();
    EXPECT_EQ(second.role, Role::raised);
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(waitReadable(first.lock->raiseDescriptor(), 10000));
    EXPECT_TRUE(first.lock->takeRaises());
    EXPECT_FALSE(first.lock->takeRaises());  // taken once

    // Another folder is another program, with a socket of its own.
    testing::TempFolder other;
    InstanceStart elsewhere = startInstance(other.path(), sockets(), 3s);
    EXPECT_EQ(elsewhere.role, Role::first) << elsewhere.trouble;
    EXPECT_NE(raiseSocketPath(sockets(), other.path()), raiseSocketPath(sockets(), folder()));

    // An ended holder leaves neither its socket nor its lock behind.
    const fs::path socket = raiseSocketPath(sockets(), folder());
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
    first.lock.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_EQ(start().role, Role::first);
}

TEST_F(InstanceLockTest, TwoNamesOfOneFolderAreOneProgram) {
    fs::create_directory_symlink(folder(), shared_.path() / "link");
    EXPECT_EQ(raiseSocketPath(sockets(), shared_.path() / "link" / "."), raiseSocketPath(sockets(), folder()));
    const InstanceStart first = start();
    ASSERT_EQ(first.role, Role::first);
    EXPECT_EQ(startInstance(shared_.path() / "link", sockets(), 3s).role, Role::raised);
}

// Whatever stands at the socket's path when the lock is taken was left by no running holder of
// this folder: it never stops the start, and the raise reaches the new holder.
TEST_F(InstanceLockTest, WhatStandsAtTheSocketPathNeverStopsAStart) {
    const fs::path socket = raiseSocketPath(sockets(), folder());
    const std::map<std::string, std::function<std::unique_ptr<BoundSocket>()>> leftovers{
        {"a plain file", [&] { std::ofstream(socket) << "squatter"; return nullptr; }},
        {"a socket nobody listens on", [&] { BoundSocket{socket}; return nullptr; }},
        {"a live socket of a process that does not hold the lock",
         [&] { auto bound = std::make_unique<BoundSocket>(socket); EXPECT_TRUE(bound->bound()); return bound; }},
    };
    for (const auto& [what, leave] : leftovers) {
        SCOPED_TRACE(what);
        fs::remove(socket);
        const std::unique_ptr<BoundSocket> squatter = leave();
        ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));
        InstanceStart first = start();
        ASSERT_EQ(first.role, Role::first) << first.trouble;
        EXPECT_TRUE(first.trouble.empty()) << first.trouble;
        EXPECT_EQ(start().role, Role::raised);
        ASSERT_TRUE(waitReadable(first.lock->raiseDescriptor(), 10000));
        EXPECT_TRUE(first.lock->takeRaises());
        if (squatter) {
            EXPECT_FALSE(squatter->received());
        }
    }
}

// A holder killed outright leaves its socket file; the kernel drops its lock.
TEST_F(InstanceLockTest, AKilledHolderNeverStopsTheNextStart) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const InstanceStart held = start();
        const char role = held.role == Role::first ? 'f' : 'x';
        [[maybe_unused]] const auto written = ::write(ready[1], &role, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char role = 0;
    ASSERT_EQ(::read(ready[0], &role, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(role, 'f');
    EXPECT_EQ(start(50ms).role, Role::raised);  // alive: raised, not replaced
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(fs::exists(fs::symlink_status(raiseSocketPath(sockets(), folder()))));

    InstanceStart next = start();
    ASSERT_EQ(next.role, Role::first) << next.trouble;
    EXPECT_EQ(start().role, Role::raised);
    ASSERT_TRUE(waitReadable(next.lock->raiseDescriptor(), 10000));
    EXPECT_TRUE(next.lock->takeRaises());
}

TEST_F(InstanceLockTest, AHolderNotListeningYetIsWaitedForThenLeftRunning) {
    // The lock held by hand, no socket: the holder is still starting, or cannot be reached.
    const int held = ::open((folder() / ".sectavel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(start(30ms).role, Role::running);
    EXPECT_EQ(startInstance(folder(), std::nullopt, 3s).role, Role::running);

    // A holder that ends while a later start waits leaves the folder to it.
    InstanceStart waited;
    std::thread later([&] { waited = start(60s); });
    ::close(held);
    later.join();
    EXPECT_EQ(waited.role, Role::first) << waited.trouble;
}

// Only the raise word of this user raises the window; anything else is dropped unread.
// A link put at the lock file's place is not followed, and the window does not start unlocked: it
// is refused, and told as a lock file that is not a plain file.
TEST_F(InstanceLockTest, ALinkAtTheLockFilesPlaceRefusesTheStart) {
    std::ofstream(shared_.path() / "target") << "kept\n";
    fs::create_symlink(shared_.path() / "target", folder() / ".sectavel.lock");
    for (int attempt = 0; attempt < 2; ++attempt) {  // a second window is refused as well
        const InstanceStart refused = start(30ms);
        EXPECT_EQ(refused.role, Role::refused);
        EXPECT_FALSE(refused.lock);
        EXPECT_TRUE(refused.lockFileNotPlain);
        EXPECT_NE(refused.trouble.find(".sectavel.lock"), std::string::npos) << refused.trouble;
    }
    std::ifstream kept(shared_.path() / "target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept\n");
}

// A FIFO the user may not write in the lock file's place: the start is refused at once, never held
// in an open that waits for a writer. Run as a user without the power to write anywhere (root's
// tests run it as nobody); a start that hangs is ended by its alarm and fails.
TEST_F(InstanceLockTest, AFifoAtTheLockFilesPlaceNeverHoldsTheStart) {
    const fs::path fifo = folder() / ".sectavel.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0400), 0);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(fifo.c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(90);
        ::alarm(30);
        const InstanceStart started = startInstance(folder(), std::nullopt, 0ms);
        _exit(started.role == Role::refused && started.lockFileNotPlain ? 0 : 10 + static_cast<int>(started.role));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the start hung in the lock file's open";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(InstanceLockTest, OnlyThisUsersRaiseWordRaises) {
    // A socket folder every user may enter, so that another user's message can arrive at all.
    const fs::path open = shared_.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    InstanceStart first = startInstance(folder(), open, 3s);
    ASSERT_EQ(first.role, Role::first) << first.trouble;
    const fs::path socket = raiseSocketPath(open, folder());
    fs::permissions(socket, fs::perms::all);

    for (const std::string& message : {std::string("hello"), std::string("raise\n"), std::string("raise") + std::string(60, 'x')}) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(sendTo(socket, message));
        ASSERT_TRUE(waitReadable(first.lock->raiseDescriptor(), 10000));
        EXPECT_FALSE(first.lock->takeRaises());
    }

    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) _exit(::setuid(65534) == 0 && sendTo(socket, "raise") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not send";
    ASSERT_TRUE(waitReadable(first.lock->raiseDescriptor(), 10000));
    EXPECT_FALSE(first.lock->takeRaises());

    ASSERT_TRUE(sendTo(socket, "raise"));
    ASSERT_TRUE(waitReadable(first.lock->raiseDescriptor(), 10000));
    EXPECT_TRUE(first.lock->takeRaises());
}

// The socket folder: the user's own and closed to others, else the fallback under the shared
// temporary folder, else none.
TEST(RaiseSocketFolder, AFolderOthersCouldUseIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& runtime)> prepare;
        bool runtimeServes;
    };
    const std::vector<Case> cases{
        {"a fresh runtime folder", [](const fs::path&) {}, true},
        {"ours, already there", [](const fs::path& r) { fs::create_directory(r / "sectavel"); fs::permissions(r / "sectavel", fs::perms::owner_all); }, true},
        {"open to the group", [](const fs::path& r) { fs::create_directory(r / "sectavel"); fs::permissions(r / "sectavel", fs::perms::owner_all | fs::perms::group_exec); }, false},
        {"open to everyone", [](const fs::path& r) { fs::create_directory(r / "sectavel"); fs::permissions(r / "sectavel", fs::perms::all); }, false},
        {"another user's", [](const fs::path& r) { fs::create_directory(r / "sectavel"); fs::permissions(r / "sectavel", fs::perms::owner_all); ASSERT_EQ(::chown((r / "sectavel").c_str(), 65534, 65534), 0); }, false},
        {"a link to our own folder", [](const fs::path& r) { fs::create_directory(r / "elsewhere"); fs::permissions(r / "elsewhere", fs::perms::owner_all); fs::create_directory_symlink(r / "elsewhere", r / "sectavel"); }, false},
        {"a file", [](const fs::path& r) { std::ofstream(r / "sectavel") << "x"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder runtime, shared;
        c.prepare(runtime.path());
        const auto lookup = [&runtime](const char* name) -> const char* {
            return std::string(name) == "XDG_RUNTIME_DIR" ? runtime.path().c_str() : nullptr;
        };
        const fs::path fallback = shared.path() / ("sectavel-" + std::to_string(::getuid()));
        std::string trouble;
        const auto chosen = raiseSocketFolder(lookup, shared.path(), &trouble);
        EXPECT_EQ(chosen, c.runtimeServes ? runtime.path() / "sectavel" : fallback) << trouble;
        if (chosen) {
            struct stat status {};
            ASSERT_EQ(::lstat(chosen->c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
    }

    // No runtime folder, or a relative one: the fallback; a fallback squatted by another user: none.
    testing::TempFolder shared;
    const fs::path fallback = shared.path() / ("sectavel-" + std::to_string(::getuid()));
    EXPECT_EQ(raiseSocketFolder([](const char*) -> const char* { return nullptr; }, shared.path()), fallback);
    EXPECT_EQ(raiseSocketFolder([](const char*) -> const char* { return "run/user"; }, shared.path()), fallback);
    ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
    std::string trouble;
    EXPECT_EQ(raiseSocketFolder([](const char*) -> const char* { return nullptr; }, shared.path(), &trouble), std::nullopt);
    EXPECT_NE(trouble.find("another user"), std::string::npos) << trouble;
}

// 200 pairs of processes started at the same moment on one folder: in each pair exactly one holds
// the folder and is raised by the other, which ends at once.
TEST(InstanceRace, OfTwoSimultaneousStartsOneHoldsTheFolderAndTheOtherRaisesIt) {
    constexpr int kPairs = 200;
    enum Outcome { kHeldAndRaised = 10, kRaised = 20, kRunning = 30, kHeldNotRaised = 40, kNoLock = 50 };
    testing::TempFolder runtime, program;
    const fs::path sockets = runtime.path() / "sockets";
    fs::create_directory(sockets);
    std::map<std::pair<int, int>, int> pairs;  // sorted outcomes of each pair -> how many
    int failed = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child != 0) continue;
            ::close(gate[1]);
            char go = 0;
            [[maybe_unused]] const auto opened = ::read(gate[0], &go, 1);  // both leave here at once
            InstanceStart started = startInstance(program.path(), sockets, 5s);
            switch (started.role) {
                case Role::first:
                    // Ends without tidying up, as a killed holder would: the next pair meets its socket.
                    _exit(waitReadable(started.lock->raiseDescriptor(), 10000) && started.lock->takeRaises()
                              ? kHeldAndRaised
                              : kHeldNotRaised);
                case Role::raised: _exit(kRaised);
                case Role::running: _exit(kRunning);
                case Role::refused: _exit(kNoLock);
            }
            _exit(1);
        }
        ::close(gate[0]);
        ::close(gate[1]);  // opens the gate for both
        int outcomes[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
            outcomes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        const std::pair<int, int> outcome{std::min(outcomes[0], outcomes[1]), std::max(outcomes[0], outcomes[1])};
        ++pairs[outcome];
        if (outcome != std::pair<int, int>{kHeldAndRaised, kRaised} && ++failed == 3) break;  // enough to tell
    }
    const std::pair<int, int> expected{kHeldAndRaised, kRaised};
    EXPECT_EQ(pairs[expected], kPairs);
    for (const auto& [outcome, count] : pairs)
        if (outcome != expected) ADD_FAILURE() << count << " pairs ended " << outcome.first << " and " << outcome.second;
}

}  // namespace
}  // namespace sectavel
