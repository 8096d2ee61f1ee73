#include "tools/cli/LiveRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "app/MainWindow.h"
#include "input/ReceiverThread.h"
#include "input/SerialLink.h"
#include "input/WindowHandOff.h"
#include "platform/linux/AlsaSoundPlayer.h"
#include "platform/linux/DbusPowerServices.h"
#include "platform/linux/GpsdService.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/TermiosPort.h"
#include "tools/cli/ProgramEvents.h"

namespace sectavel {
namespace {

// Headless, "processing the window's pending events" is serving the receiver's hand-off: the
// only thing that waits on the window thread. Timers fire only from the run loop, so monitor
// passes never nest.
class HandOffPump : public EventPump {
public:
    void processEvents() override {
        if (handOff) handOff->serve();
    }
    WindowHandOff* handOff = nullptr;
};

class NothingToProcess : public EventPump {
public:
    void processEvents() override {}
};

// Wakes the run loop's poll() from the receiver thread.
class WakeUp {
public:
    WakeUp() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeUp() {
        if (fd_ >= 0) ::close(fd_);
    }
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;
    int fd() const { return fd_; }
    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t value = 0;
        [[maybe_unused]] const auto read = ::read(fd_, &value, sizeof value);
    }

private:
    int fd_;
};

// Reads command lines from a file descriptor without blocking the run loop.
class CommandReader {
public:
    explicit CommandReader(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    int fd() const { return ended_ ? -1 : fd_; }
    bool ended() const { return ended_ && pending_.empty(); }
    // Reads what is waiting; complete lines go to the queue. The end of input ends it.
    void read() {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                partial_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
            break;
        }
        for (std::size_t at; (at = partial_.find('\n')) != std::string::npos;) {
            pending_.push_back(partial_.substr(0, at));
            partial_.erase(0, at + 1);
        }
        if (ended_ && !partial_.empty()) pending_.push_back(std::exchange(partial_, {}));  // a last line without its end
        for (std::string& line : pending_)
            if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    std::optional<std::string> next() {
        if (pending_.empty()) return std::nullopt;
        std::string line = std::move(pending_.front());
        pending_.erase(pending_.begin());
        return line;
    }

private:
    int fd_;
    std::string partial_;
    std::vector<std::string> pending_;
    bool ended_ = false;
};

}  // namespace

int runLive(const LiveOptions& options, std::ostream& out) {
    EventWriter writer(out, options.format);
    const auto started = std::chrono::steady_clock::now();
    const RunTime time = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    const std::filesystem::path settings = options.programFolder / "settings.ini";

    SystemClock clock;
    HandOffPump pump;
    AlsaSoundPlayer speaker;
    EventSoundPlayer sound(time, writer, options.programFolder, &speaker);
    EventDialogs dialogs(time, writer, options.programFolder);
    Platform platform{clock, pump, sound, dialogs, options.programFolder};

    TermiosPort port(settings);
    SerialLink link(port, clock);
    NothingToProcess nothing;
    WindowHandOff handOff(nothing);
    WakeUp wakeUp;
    handOff.setWakeUp([&wakeUp] { wakeUp.signal(); });
    pump.handOff = &handOff;
    TMyThread receiverThread(link, handOff);
    GpsdService gps(settings);
    DbusPowerServices power;
    Devices devices{link, receiverThread, gps, power};

    TForm1 form(platform, devices);
    receiverThread.attach(form.receiver, form.GpsRunning);
    writeWindowEvents(form, time, writer);
    TimerSchedule timer1(form.Timer1, time), timer2(form.Timer2, time);
    SectionLog sections;
    CommandReader commands(options.commandFd);

    form.FormCreate();
    form.FormActivate();

    while (!form.terminated()) {
        const std::int64_t due = std::min(timer1.due(), timer2.due());
        const std::int64_t wait = due == kNever ? 1000 : std::clamp<std::int64_t>(due - time(), 0, 1000);
        pollfd fds[2] = {{wakeUp.fd(), POLLIN, 0}, {commands.fd(), POLLIN, 0}};
        ::poll(fds, commands.fd() >= 0 ? 2 : 1, static_cast<int>(wait));
        wakeUp.drain();
        handOff.serve();

        if (commands.fd() >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) commands.read();
        while (auto line = commands.next()) {
            if (line->empty() || line->front() == '#') continue;
            const std::string name = line->substr(0, line->find(' '));
            const std::string argument = name.size() < line->size() ? line->substr(name.size() + 1) : "";
            const auto command = replayCommandFromName(name);
            if (!command || (!replayCommandTakesText(*command) && !argument.empty())) {
                std::cerr << "sectavel-cli live: not a command: " << *line << "\n";
                continue;
            }
            giveCommand(form, writer, time(), *command, argument);
            if (form.terminated()) break;
        }
        if (!form.terminated() && commands.ended()) {
            writer.command(time(), "EXIT");
            runCommand(form, ReplayCommand::Exit, "");
        }
        if (!form.terminated() && timer1.due() <= time()) {
            timer1.fired();
            form.Timer1Timer();
            writer.tick(time(), tickOf(form));
        }
        if (!form.terminated() && timer2.due() <= time()) {
            timer2.fired();
            form.Timer2Timer();
        }
        sections.observe(form, clock.now());
        out.flush();
    }
    form.FormDestroy();
    sections.observe(form, clock.now());
    writer.sectionTable(sections.rows(), form.mphOn() ? "mph" : "km/h");
    out.flush();
    return 0;
}

}  // namespace sectavel
