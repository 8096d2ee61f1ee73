#include "tests/platform/linux/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace sectavel::testing {
namespace {

using namespace std::chrono_literals;

// Limits that only keep a broken peer from hanging a test; a healthy one answers far sooner.
constexpr auto kPatience = 60s;
constexpr auto kPollStep = 20ms;
constexpr auto kStopPatience = 10s;

bool isExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string key = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& o : overrides) replaced = replaced || o.substr(0, o.find('=')) == key;
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts) result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Reads one line from `fd`, waiting at most kPatience.
std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0) return {};
        if (c == '\n') return line;
        line.push_back(c);
    }
    return {};
}

sd_bus* connectTo(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return bus;
}

}  // namespace

std::string dbusDaemonProgram() {
    return SECTAVEL_DBUS_DAEMON;
}
std::string dbusmockPython() {
    return SECTAVEL_DBUSMOCK_PYTHON;
}
std::filesystem::path mockTemplateFolder() {
    return SECTAVEL_LINUX_TEST_MOCKS;
}

std::string whyNoPrivateBus() {
    if (!isExecutable(dbusDaemonProgram())) return "dbus-daemon is not installed (Debian package dbus)";
    if (!isExecutable(dbusmockPython()))
        return "python3-dbusmock is not installed (Debian package python3-dbusmock)";
    return {};
}

std::string logText(const std::filesystem::path& logFile) {
    std::ifstream in(logFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.empty() ? "(" + logFile.filename().string() + " is empty)" : text;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::filesystem::path& logFile, std::string* firstLine) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);

    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out[2] = {-1, -1};
    if (log < 0 || devNull < 0 || (firstLine && pipe2(out, O_CLOEXEC) != 0)) {
        if (log >= 0) close(log);
        if (devNull >= 0) close(devNull);
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(devNull, 0);
        dup2(firstLine ? out[1] : log, 1);
        dup2(log, 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(log);
    close(devNull);
    if (firstLine) close(out[1]);
    pid_ = pid;
    if (pid > 0 && firstLine) *firstLine = readLine(out[0]);
    if (firstLine) close(out[0]);
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopPatience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    pid_ = -1;
}

PrivateBus::PrivateBus(const std::filesystem::path& folder, const std::string& name)
    : log_(folder / (name + "-bus.log")) {
    const auto config = folder / (name + "-bus.conf");
    const auto socket = folder / (name + ".socket");
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << socket.string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    std::string printed;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{dbusDaemonProgram(), "--config-file=" + config.string(), "--nofork",
                                 "--nopidfile", "--print-address"},
        std::vector<std::string>{}, log_, &printed);
    address_ = printed;
}

BusClient::BusClient(const std::string& address) : bus_(connectTo(address)) {}

BusClient::~BusClient() {
    sd_bus_flush_close_unref(bus_);
}

bool BusClient::waitForName(const std::string& name) {
    if (!bus_) return false;
    return eventually([&] {
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        int owned = 0;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error, &reply, "s", name.c_str()) >= 0)
            sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return owned != 0;
    });
}

namespace {
template <typename Value>
bool setProperty(sd_bus* bus, const char* service, const char* path, const char* interface,
                 const char* property, const char* type, Value value) {
    if (!bus) return false;
    sd_bus_error error{};
    const int r = sd_bus_set_property(bus, service, path, interface, property, &error, type, value);
    sd_bus_error_free(&error);
    return r >= 0;
}
}  // namespace

bool BusClient::setBool(const char* service, const char* path, const char* interface, const char* property,
                        bool value) {
    return setProperty(bus_, service, path, interface, property, "b", static_cast<int>(value));
}
bool BusClient::setUint32(const char* service, const char* path, const char* interface, const char* property,
                          std::uint32_t value) {
    return setProperty(bus_, service, path, interface, property, "u", value);
}
bool BusClient::setUint64(const char* service, const char* path, const char* interface, const char* property,
                          std::uint64_t value) {
    return setProperty(bus_, service, path, interface, property, "t", value);
}
bool BusClient::setDouble(const char* service, const char* path, const char* interface, const char* property,
                          double value) {
    return setProperty(bus_, service, path, interface, property, "d", value);
}
bool BusClient::setString(const char* service, const char* path, const char* interface, const char* property,
                          const char* value) {
    return setProperty(bus_, service, path, interface, property, "s", value);
}

namespace {
// Calls GetMethodCalls; the reply is positioned inside its array.
sd_bus_message* methodCalls(sd_bus* bus, const char* service, const char* path, const std::string& method) {
    if (!bus) return nullptr;
    sd_bus_error error{};
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, service, path, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                                     &error, &reply, "s", method.c_str());
    sd_bus_error_free(&error);
    if (r < 0 || sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(tav)") <= 0) {
        sd_bus_message_unref(reply);
        return nullptr;
    }
    return reply;
}
}  // namespace

int BusClient::callCount(const char* service, const char* path, const std::string& method) {
    sd_bus_message* reply = methodCalls(bus_, service, path, method);
    if (!reply) return -1;
    int count = 0;
    while (sd_bus_message_skip(reply, "(tav)") > 0) ++count;
    sd_bus_message_unref(reply);
    return count;
}

std::vector<std::uint32_t> BusClient::uint32Arguments(const char* service, const char* path,
                                                      const std::string& method) {
    std::vector<std::uint32_t> values;
    sd_bus_message* reply = methodCalls(bus_, service, path, method);
    if (!reply) return values;
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "tav") > 0) {
        std::uint64_t when = 0;
        std::uint32_t value = 0;
        if (sd_bus_message_read(reply, "t", &when) > 0 &&
            sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "v") > 0) {
            if (sd_bus_message_read(reply, "v", "u", &value) > 0) values.push_back(value);
            while (sd_bus_message_skip(reply, "v") > 0) {
            }
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_exit_container(reply);
    }
    sd_bus_message_unref(reply);
    return values;
}

void BusClient::clearCalls(const char* service, const char* path) {
    if (!bus_) return;
    sd_bus_error error{};
    sd_bus_call_method(bus_, service, path, "org.freedesktop.DBus.Mock", "ClearCalls", &error, nullptr, "");
    sd_bus_error_free(&error);
}

MockService::MockService(const std::filesystem::path& folder, const std::string& templateName,
                         const std::string& busName, const std::string& parameters,
                         const PrivateBus& systemBus, const PrivateBus& sessionBus, bool onSystemBus)
    : log_(folder / (busName + ".log")) {
    std::vector<std::string> argv = {dbusmockPython(), "-m",
                                     "dbusmock",       onSystemBus ? "--system" : "--session",
                                     "--template",     templateName};
    if (!parameters.empty()) {
        argv.emplace_back("--parameters");
        argv.push_back(parameters);
    }
    process_ = std::make_unique<ChildProcess>(
        argv,
        std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(),
                                 "DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address(),
                                 "PYTHONDONTWRITEBYTECODE=1"},
        log_);
    BusClient client(onSystemBus ? systemBus.address() : sessionBus.address());
    if (!process_->started() || !client.waitForName(busName)) process_.reset();
}

}  // namespace sectavel::testing
