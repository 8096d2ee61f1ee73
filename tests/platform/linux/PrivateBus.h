#pragma once

// Private D-Bus buses with python3-dbusmock services on them, for tests of the Linux services.
//
// A PrivateBus is a dbus-daemon of our own listening on a socket in a temporary folder, with no
// activatable services, so nothing of the machine answers on it. A MockService is a dbusmock
// process serving a template on such a bus. Both are ended (SIGTERM, then waited for) when they
// go out of scope, and also when the test program dies (the children ask for SIGTERM on their
// parent's death).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;

namespace sectavel::testing {

// Where the tools are, found when the build was configured; empty when missing.
std::string dbusDaemonProgram();
std::string dbusmockPython();
// The folder of our own dbusmock templates.
std::filesystem::path mockTemplateFolder();
// Why the D-Bus tests cannot run here, or empty when they can.
std::string whyNoPrivateBus();
// The text of a child's log, to show when it did not come up.
std::string logText(const std::filesystem::path& logFile);

// A child process whose standard output and error go to a log file.
class ChildProcess {
public:
    // Starts `argv` with `environment` added to (or replacing in) ours. With `firstLine`, the
    // child's standard output is a pipe and its first line is read into it (empty when the child
    // ended first).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::filesystem::path& logFile, std::string* firstLine = nullptr);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void stop();

private:
    pid_t pid_ = -1;
};

class PrivateBus {
public:
    // `name` tells the socket and log apart ("system", "session").
    PrivateBus(const std::filesystem::path& folder, const std::string& name);
    bool running() const { return process_ && process_->started() && !address_.empty(); }
    const std::string& address() const { return address_; }
    const std::filesystem::path& logFile() const { return log_; }

private:
    std::filesystem::path log_;
    std::string address_;
    std::unique_ptr<ChildProcess> process_;
};

// A client connection for the test's own calls: setting up mocks and reading their call logs.
class BusClient {
public:
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    bool connected() const { return bus_ != nullptr; }
    sd_bus* bus() const { return bus_; }

    // Waits until `name` is owned on the bus (the generous limit only keeps a broken mock from
    // hanging the test); false when it never was.
    bool waitForName(const std::string& name);

    // Sets a property of a mock object; false when refused.
    bool setBool(const char* service, const char* path, const char* interface, const char* property,
                 bool value);
    bool setUint32(const char* service, const char* path, const char* interface, const char* property,
                   std::uint32_t value);
    bool setUint64(const char* service, const char* path, const char* interface, const char* property,
                   std::uint64_t value);
    bool setDouble(const char* service, const char* path, const char* interface, const char* property,
                   double value);
    bool setString(const char* service, const char* path, const char* interface, const char* property,
                   const char* value);

    // How often a mock's method was called since it started or its log was cleared; -1 on error.
    int callCount(const char* service, const char* path, const std::string& method);
    // The arguments of the calls of a method whose only argument is a uint32.
    std::vector<std::uint32_t> uint32Arguments(const char* service, const char* path,
                                               const std::string& method);
    void clearCalls(const char* service, const char* path);

private:
    sd_bus* bus_ = nullptr;
};

// A dbusmock service: a template of dbusmock's own ("logind", "upower") or a file of ours, with
// its parameters as JSON. Running once `busName` is owned on its bus.
class MockService {
public:
    MockService(const std::filesystem::path& folder, const std::string& templateName,
                const std::string& busName, const std::string& parameters, const PrivateBus& systemBus,
                const PrivateBus& sessionBus, bool onSystemBus);
    bool running() const { return process_ && process_->started(); }
    void stop() { process_.reset(); }
    const std::filesystem::path& logFile() const { return log_; }

private:
    std::filesystem::path log_;
    std::unique_ptr<ChildProcess> process_;
};

// Polls `condition` until it holds, within a generous limit (a slow machine must not fail a
// test, a broken one must not hang it); the result of the last try.
bool eventually(const std::function<bool()>& condition);

}  // namespace sectavel::testing
