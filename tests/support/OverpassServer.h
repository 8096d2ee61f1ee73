#pragma once

// A local stand-in for an Overpass API server (tests/tools/gantries/overpass_server.py, python3),
// started for a test and killed at its end. The test target defines SECTAVEL_OVERPASS_SERVER.

#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace sectavel::testing {

// The server process, started for one test and killed at its end.
class OverpassServer {
public:
    // With a certificate (PEM, key included) it speaks HTTPS.
    explicit OverpassServer(const std::filesystem::path& log, const std::string& certificate = {}) : log_(log) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = SECTAVEL_OVERPASS_SERVER, fixtures = std::string(SECTAVEL_TEST_DATA) + "/overpass";
        const std::string logPath = log.string();
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(fixtures.c_str()),
                        const_cast<char*>(logPath.c_str()), certificate.empty() ? nullptr : const_cast<char*>(certificate.c_str()),
                        nullptr};
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("python3");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The server prints its port once it listens.
        FILE* stream = fdopen(out[0], "r");
        char line[32] = {};
        if (!fgets(line, sizeof line, stream)) throw std::runtime_error("the server did not start");
        fclose(stream);
        port_ = std::atoi(line);
    }
    ~OverpassServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string url(const std::string& mode, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/" + mode + "/api/interpreter";
    }
    // The requests it received, one JSON object each.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // A "held" answer (mode held/NAME) sends the rest of its file once this is called.
    void release() const { std::ofstream(log_.string() + ".release") << "go\n"; }

private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace sectavel::testing
