#include "tools/cli/ReplayRunner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tools/cli/ProgramEvents.h"
#include "platform/Devices.h"
#include "platform/linux/SystemClock.h"
#include "platform/testing/FakeDevices.h"

namespace sectavel {
namespace {

// The simulated clock: the tick is the run's time; the local date-time starts at the given one and
// follows the local time zone's changes (TZ) as a real clock would, an hour forward or back when
// the zone changes to or from summer time during the drive.
class ReplayClock : public Clock {
public:
    ReplayClock(const std::int64_t& nowMs, double start)
        : nowMs_(nowMs), start_(start), startSeconds_(unixSecondsOfLocalDayCount(start)),
          startOffset_(utcOffsetAt(startSeconds_)) {}
    double now() const override {
        const std::int64_t seconds = startSeconds_ + floorDiv(nowMs_, 1000);
        const long shift = utcOffsetAt(seconds) - startOffset_;
        return start_ + (static_cast<double>(nowMs_) + static_cast<double>(shift) * 1000.0) / kMsPerDay;
    }
    std::uint64_t tickMs() const override { return static_cast<std::uint64_t>(nowMs_); }
    void sleepMs(unsigned) override {}  // waits take no simulated time

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

    const std::int64_t& nowMs_;
    double start_;
    std::int64_t startSeconds_;
    long startOffset_;
};

// The gantry sounds mark the section events: the start gantry's as a section begins, the end
// gantry's as it ends, each played once by the event, before it changes the monitor's state.
class GantrySoundTap : public SoundPlayer {
public:
    GantrySoundTap(ReplayObserver* observer, const RunTime& time, const Clock& clock)
        : observer_(observer), time_(time), clock_(clock) {}
    void attach(const TForm1& form) { form_ = &form; }
    void play(const std::filesystem::path& file) override {
        if (!observer_ || !form_) return;
        const std::string name = file.filename().string();
        if (name == "passaggioTutor.WAV") observer_->gantry(time_(), clock_.now(), *form_, true);
        if (name == "fineTutor.WAV") observer_->gantry(time_(), clock_.now(), *form_, false);
    }

private:
    ReplayObserver* observer_;
    const RunTime& time_;
    const Clock& clock_;
    const TForm1* form_ = nullptr;
};

class QuietEventPump : public EventPump {
public:
    void processEvents() override {}  // timers fire only from the run loop: passes never nest
};

// One pass of the monitor: Timer1 fires and what the window shows then is written. Each monitor
// tick of the run goes through here.
void monitorTick(TForm1& form, EventWriter& writer, std::int64_t nowMs) {
    form.Timer1Timer();
    writer.tick(nowMs, tickOf(form));
}

}  // namespace

int runReplay(const ReplayScript& script, const ReplayOptions& options, std::ostream& out) {
    std::size_t next = 0;
    return runReplay(
        [&script, &next]() -> std::optional<ReplayItem> {
            if (next == script.items.size()) return std::nullopt;
            return script.items[next++];
        },
        options, out);
}

int runReplay(ReplayReader& reader, const ReplayOptions& options, std::ostream& out) {
    const int status = runReplay([&reader] { return reader.next(); }, options, out);
    // Items after an EXIT do not run, but the input is read to its end: a fault there is still told.
    while (reader.next()) {
    }
    return status;
}

int runReplay(const ReplayItemSource& nextItem, const ReplayOptions& options, std::ostream& out) {
    EventWriter writer(out, options.format);
    std::int64_t nowMs = 0;
    const RunTime time = [&nowMs] { return nowMs; };
    ReplayClock clock(nowMs, options.startTime);
    QuietEventPump pump;
    GantrySoundTap gantrySounds(options.observer, time, clock);
    SectionLog sections;
    EventSoundPlayer sound(time, writer, options.programFolder, &gantrySounds);
    EventDialogs dialogs(time, writer, options.programFolder);
    Platform platform{clock, pump, sound, dialogs, options.programFolder};
    // The devices of a replay are the test doubles as they come: the port opens and is set up,
    // the receiver hands the script's blocks over while it runs, the GPS service is absent, power
    // requests are granted and do nothing.
    testing::FakeDeviceSet devices;
    const testing::FakeReceiver& receiver = devices.receiver;

    TForm1 form(platform, devices.devices);
    writeWindowEvents(form, time, writer);
    form.onStretchClosing = [&sections, &form, &clock, &options, time] {
        sections.stretchClosing(form, clock.now(), clock.tickMs());
        if (options.observer) options.observer->stretchClosing(time(), form);
    };
    if (options.observer) {
        gantrySounds.attach(form);
        options.observer->attach(form);
        form.onRecord = [written = form.onRecord, &options, time](const std::string& key, const std::string& value) {
            if (written) written(key, value);
            options.observer->record(time(), key, value);
        };
    }
    TimerSchedule timer1(form.Timer1, time), timer2(form.Timer2, time);

    form.FormCreate();
    form.FormActivate();

    // The input is read one item ahead of the run: the item runs once the timers due before it
    // have fired.
    std::optional<ReplayItem> item = nextItem();
    while (!form.terminated()) {
        const std::int64_t itemAt = item ? item->t : kNever;
        // An EXIT added for a script without one comes after the timer events due until then.
        const bool itemFirst = item && !(item->line == 0 && item->command == ReplayCommand::Exit &&
                                         item->kind == ReplayItemKind::Command);
        const std::int64_t timerAt = std::min(timer1.due(), timer2.due());
        if (itemAt == kNever && timerAt == kNever) break;
        if (itemAt < timerAt || (itemAt == timerAt && itemFirst)) {
            nowMs = itemAt;
            if (item->kind == ReplayItemKind::Block) {
                if (receiver.running) form.receiver.offer(item->block);
                if (options.observer) options.observer->block(nowMs, *item);
            } else {
                giveCommand(form, writer, nowMs, item->command, item->argument);
            }
            item = form.terminated() ? std::nullopt : nextItem();
        } else if (timer1.due() <= timer2.due()) {
            nowMs = timer1.due();
            timer1.fired();
            monitorTick(form, writer, nowMs);
            if (options.observer) options.observer->tick(nowMs, clock.now(), form);
        } else {
            nowMs = timer2.due();
            timer2.fired();
            form.Timer2Timer();
        }
        sections.observe(form, clock.now(), clock.tickMs());
    }
    form.FormDestroy();
    sections.observe(form, clock.now(), clock.tickMs());
    if (options.observer) options.observer->finished(nowMs, clock.now(), form);
    writer.sectionTable(sections.rows(), form.mphOn() ? "mph" : "km/h");
    return 0;
}

}  // namespace sectavel
