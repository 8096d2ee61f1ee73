#include "tools/cli/LiveRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/MainWindow.h"
#include "common/ControlText.h"
#include "program/LinuxDevices.h"
#include "tools/cli/ProgramEvents.h"

namespace sectavel {
namespace {

// Headless, "processing the window's pending events" is serving the receiver's hand-off: the
// only thing that waits on the window thread. Timers fire only from the run loop, so monitor
// passes never nest.
class HandOffPump : public EventPump {
public:
    void processEvents() override {
        if (devices) devices->serveReceiver();
    }
    LinuxDevices* devices = nullptr;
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

// A command line longer than this is no command: it is discarded whole, with an error event.
constexpr std::size_t kMaxCommandLine = 4096;
// Bytes taken from the input in one read(), so that a flood of input cannot hold the loop.
constexpr std::size_t kMaxBytesPerRead = 64 * 1024;

// One line of the input: its text, or a line too long to be kept.
struct CommandLine {
    std::string text;
    bool tooLong = false;
};

// Reads command lines from a file descriptor without blocking the run loop. A line is kept up to
// kMaxCommandLine bytes; the rest of a longer one is skipped up to its end, so memory stays
// bounded whatever comes in.
class CommandReader {
public:
    explicit CommandReader(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    int fd() const { return ended_ ? -1 : fd_; }
    bool ended() const { return ended_ && pending_.empty(); }
    // Reads what is waiting, up to kMaxBytesPerRead; complete lines go to the queue. The end of
    // input ends it.
    void read() {
        char buffer[4096];
        for (std::size_t taken = 0; taken < kMaxBytesPerRead;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                take(std::string_view(buffer, static_cast<std::size_t>(n)));
                taken += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
            break;
        }
        if (ended_ && !skipping_ && !partial_.empty()) push(std::exchange(partial_, {}));  // a last line without its end
    }
    std::optional<CommandLine> next() {
        if (pending_.empty()) return std::nullopt;
        CommandLine line = std::move(pending_.front());
        pending_.pop_front();
        return line;
    }

private:
    void take(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!skipping_) {
                if (partial_.size() + piece.size() > kMaxCommandLine) {
                    partial_.clear();
                    skipping_ = true;
                    pending_.push_back({{}, true});
                } else {
                    partial_.append(piece);
                }
            }
            if (end == std::string_view::npos) break;
            if (!skipping_) push(std::exchange(partial_, {}));
            skipping_ = false;
            bytes.remove_prefix(end + 1);
        }
    }
    void push(std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending_.push_back({std::move(line), false});
    }

    int fd_;
    std::string partial_;
    bool skipping_ = false;  // inside a line too long to keep, until its end
    std::deque<CommandLine> pending_;
    bool ended_ = false;
};

}  // namespace

int runLive(const LiveOptions& options, std::ostream& out) {
    EventWriter writer(out, options.format);
    const auto started = std::chrono::steady_clock::now();
    const RunTime time = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };

    NothingToProcess nothing;
    WakeUp wakeUp;
    LinuxDevices wiring(options.programFolder, nothing, [&wakeUp] { wakeUp.signal(); },
                        [record = options.recordNmea] { return record; });
    HandOffPump pump;
    pump.devices = &wiring;
    // Sounds are written as "sounds/<file>" wherever their folder stands.
    const std::filesystem::path sounds =
        options.soundsFolder.empty() ? options.programFolder / "sounds" : options.soundsFolder;
    SectionLog sections;
    EventSoundPlayer sound(time, writer, sounds.parent_path(), &wiring.speaker());
    EventDialogs dialogs(time, writer, options.programFolder);
    Platform platform{wiring.clock(), pump, sound, dialogs, options.programFolder, sounds};

    TForm1 form(platform, wiring.devices(), wiring.receiverShare());
    writeWindowEvents(form, time, writer);
    form.onStretchClosing = [&sections, &form, &wiring] { sections.stretchClosing(form, wiring.clock().now(), wiring.clock().tickMs()); };
    TimerSchedule timer1(form.Timer1, time), timer2(form.Timer2, time);
    CommandReader commands(options.commandFd);

    form.FormCreate();
    form.FormActivate();

    while (!form.terminated()) {
        const std::int64_t due = std::min(timer1.due(), timer2.due());
        const std::int64_t wait = due == kNever ? 1000 : std::clamp<std::int64_t>(due - time(), 0, 1000);
        pollfd fds[2] = {{wakeUp.fd(), POLLIN, 0}, {commands.fd(), POLLIN, 0}};
        ::poll(fds, commands.fd() >= 0 ? 2 : 1, static_cast<int>(wait));
        wakeUp.drain();
        wiring.serveReceiver();

        if (commands.fd() >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) commands.read();
        while (auto next = commands.next()) {
            if (next->tooLong) {
                writer.error(time(), "command line longer than " + std::to_string(kMaxCommandLine) +
                                         " bytes: discarded");
                continue;
            }
            const std::string* line = &next->text;
            if (line->empty() || line->front() == '#') continue;
            const std::string name = line->substr(0, line->find(' '));
            const std::string argument = name.size() < line->size() ? line->substr(name.size() + 1) : "";
            const auto command = replayCommandFromName(name);
            if (!command || (!replayCommandTakesText(*command) && !argument.empty())) {
                std::cerr << "sectavel-cli live: not a command: " << escapeControlCharacters(*line) << "\n";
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
        sections.observe(form, wiring.clock().now(), wiring.clock().tickMs());
        out.flush();
    }
    form.FormDestroy();
    sections.observe(form, wiring.clock().now(), wiring.clock().tickMs());
    writer.sectionTable(sections.rows(), form.mphOn() ? "mph" : "km/h");
    out.flush();
    return 0;
}

}  // namespace sectavel
