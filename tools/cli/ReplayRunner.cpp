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
#include "platform/testing/FakeDevices.h"

namespace sectavel {
namespace {

class ReplayClock : public Clock {
public:
    ReplayClock(const std::int64_t& nowMs, double start) : nowMs_(nowMs), start_(start) {}
    double now() const override { return start_ + static_cast<double>(nowMs_) / kMsPerDay; }
    std::uint64_t tickMs() const override { return static_cast<std::uint64_t>(nowMs_); }
    void sleepMs(unsigned) override {}  // waits take no simulated time

private:
    const std::int64_t& nowMs_;
    double start_;
};

class QuietEventPump : public EventPump {
public:
    void processEvents() override {}  // timers fire only from the run loop: passes never nest
};

}  // namespace

int runReplay(const ReplayScript& script, const ReplayOptions& options, std::ostream& out) {
    EventWriter writer(out, options.format);
    std::int64_t nowMs = 0;
    const RunTime time = [&nowMs] { return nowMs; };
    ReplayClock clock(nowMs, options.startTime);
    QuietEventPump pump;
    EventSoundPlayer sound(time, writer, options.programFolder);
    EventDialogs dialogs(time, writer, options.programFolder);
    Platform platform{clock, pump, sound, dialogs, options.programFolder};
    // The devices of a replay are the test doubles as they come: the port opens and is set up,
    // the receiver hands the script's blocks over while it runs, the GPS service is absent, power
    // requests are granted and do nothing.
    testing::FakeDeviceSet devices;
    const testing::FakeReceiver& receiver = devices.receiver;

    TForm1 form(platform, devices.devices);
    writeWindowEvents(form, time, writer);
    TimerSchedule timer1(form.Timer1, time), timer2(form.Timer2, time);
    SectionLog sections;

    form.FormCreate();
    form.FormActivate();

    const auto& items = script.items;
    std::size_t next = 0;
    while (!form.terminated()) {
        const std::int64_t itemAt = next < items.size() ? items[next].t : kNever;
        // An EXIT added for a script without one comes after the timer events due until then.
        const bool itemFirst = next < items.size() && !(items[next].line == 0 && items[next].command == ReplayCommand::Exit &&
                                                       items[next].kind == ReplayItemKind::Command);
        const std::int64_t timerAt = std::min(timer1.due(), timer2.due());
        if (itemAt == kNever && timerAt == kNever) break;
        if (itemAt < timerAt || (itemAt == timerAt && itemFirst)) {
            nowMs = itemAt;
            const ReplayItem& item = items[next++];
            if (item.kind == ReplayItemKind::Block) {
                if (receiver.running) form.receiver.offer(item.block);
            } else {
                giveCommand(form, writer, nowMs, item.command, item.argument);
            }
        } else if (timer1.due() <= timer2.due()) {
            nowMs = timer1.due();
            timer1.fired();
            form.Timer1Timer();
            writer.tick(nowMs, tickOf(form));
        } else {
            nowMs = timer2.due();
            timer2.fired();
            form.Timer2Timer();
        }
        sections.observe(form, clock.now());
    }
    form.FormDestroy();
    sections.observe(form, clock.now());
    writer.sectionTable(sections.rows(), form.mphOn() ? "mph" : "km/h");
    return 0;
}

}  // namespace sectavel
