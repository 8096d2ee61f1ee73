#pragma once

// A real gpsd fed by gpsfake from a capture, listening on a free loopback port. gpsfake and its
// gpsd run in a process group of their own, so whatever is left of them is ended with the test.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sectavel::testing {

// Folders searched for the programs besides PATH: gpsd lives in an sbin folder that a user's
// PATH may lack.
inline std::string programSearchPath() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    return p + ":/usr/local/sbin:/usr/sbin:/sbin";
}

inline std::optional<std::filesystem::path> findProgram(const std::string& name) {
    std::stringstream folders(programSearchPath());
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Empty when gpsfake and gpsd are both installed, else what is missing.
inline std::string gpsfakeMissing() {
    std::string missing;
    if (!findProgram("gpsfake")) missing += "gpsfake (Debian: gpsd-clients, python3-gps) ";
    if (!findProgram("gpsd")) missing += "gpsd (Debian: gpsd) ";
    return missing;
}

// A TCP port on 127.0.0.1 that nobody listens on right now.
inline int freeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        throw std::runtime_error("bind");
    }
    close(s);
    return ntohs(a.sin_port);
}

inline bool portAccepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class GpsFake {
public:
    // Starts gpsfake on the capture: -P port, -n (gpsd reads at once, without waiting for a
    // client), -1 (the capture once), -q, -c secondsPerSentence. outputFile takes gpsfake's
    // messages. Waits until gpsd accepts connections. port: where gpsd listens (a free one when
    // 0; a gpsd started again takes the port of the one it replaces).
    GpsFake(const std::filesystem::path& capture, const std::filesystem::path& outputFile,
            double secondsPerSentence = 0.01, int port = 0)
        : port_(port != 0 ? port : freeLoopbackPort()), output_(outputFile) {
        const auto program = findProgram("gpsfake");
        if (!program) throw std::runtime_error("gpsfake is not installed");
        const std::string portText = std::to_string(port_);
        std::ostringstream cycle;
        cycle << secondsPerSentence;
        const std::string cycleText = cycle.str();
        // -W: gpsfake's own time limit, well beyond any test.
        std::vector<std::string> args = {
            program->string(), "-P", portText, "-n", "-1", "-q", "-c", cycleText, "-W", "600",
            capture.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
        env.push_back("PATH=" + programSearchPath());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawn(&pid_, program->c_str(), &files, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
        if (rc != 0) throw std::runtime_error("cannot start gpsfake");

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!portAccepts(port_)) {
            if (exited() || std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("gpsfake did not come up on port " + portText + ": " + output());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~GpsFake() { stop(); }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    int port() const { return port_; }

    // Ends gpsfake and its gpsd: an interrupt first, so that gpsfake cleans up, then a kill of
    // whatever is left in the process group. Returns once gpsd no longer accepts connections.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGINT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        siginfo_t info{};
        for (;;) {
            info.si_pid = 0;
            // Not reaped yet (WNOWAIT): the process group id cannot be taken by another process.
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(-pid_, SIGKILL);  // a gpsd left behind
        int status = 0;
        waitpid(pid_, &status, 0);
        // gpsd leaves its control socket, named after gpsfake's process id, behind.
        std::error_code ec;
        std::filesystem::remove("/tmp/gpsfake-" + std::to_string(pid_) + ".sock", ec);
        pid_ = -1;
        const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (portAccepts(port_) && std::chrono::steady_clock::now() < closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::string output() const {
        std::ifstream in(output_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    bool exited() {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    int port_;
    std::filesystem::path output_;
    pid_t pid_ = -1;
};

}  // namespace sectavel::testing
