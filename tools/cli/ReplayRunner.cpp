#include "tools/cli/ReplayRunner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "common/NumberText.h"
#include "platform/Devices.h"

namespace sectavel {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The simulated time of the run, shared by the replay's platform services.
struct ReplayTime {
    std::int64_t nowMs = 0;
};

class ReplayClock : public Clock {
public:
    ReplayClock(const ReplayTime& time, double start) : time_(time), start_(start) {}
    double now() const override { return start_ + static_cast<double>(time_.nowMs) / kMsPerDay; }
    std::uint64_t tickMs() const override { return static_cast<std::uint64_t>(time_.nowMs); }
    void sleepMs(unsigned) override {}  // waits take no simulated time

private:
    const ReplayTime& time_;
    double start_;
};

class QuietEventPump : public EventPump {
public:
    void processEvents() override {}  // timers fire only from the run loop: passes never nest
};

std::string relativeTo(const std::filesystem::path& folder, const std::filesystem::path& file) {
    return slashPath(file.lexically_relative(folder).generic_string());
}

class ReplaySound : public SoundPlayer {
public:
    ReplaySound(const ReplayTime& time, EventWriter& writer, std::filesystem::path folder)
        : time_(time), writer_(writer), folder_(std::move(folder)) {}
    void play(const std::filesystem::path& file) override { writer_.sound(time_.nowMs, relativeTo(folder_, file)); }

private:
    const ReplayTime& time_;
    EventWriter& writer_;
    std::filesystem::path folder_;
};

// Message boxes are answered at once: OK, and Yes to a question (Clear Log).
class ReplayDialogs : public Dialogs {
public:
    ReplayDialogs(const ReplayTime& time, EventWriter& writer, std::filesystem::path folder)
        : time_(time), writer_(writer), folder_(std::move(folder)) {}
    Answer message(const std::string& caption, const std::string& text, Buttons buttons) override {
        writer_.message(time_.nowMs, caption, text, buttons);
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void reportError(const std::string& text) override { writer_.error(time_.nowMs, text); }
    void openPage(const std::filesystem::path& page) override { writer_.open(time_.nowMs, relativeTo(folder_, page)); }

private:
    const ReplayTime& time_;
    EventWriter& writer_;
    std::filesystem::path folder_;
};

// The devices of a replay: the port opens and is set up, the receiver hands the script's blocks
// over while it runs, the GPS service is absent, power requests are granted and do nothing.
class ReplaySerial : public SerialDevice {
public:
    bool OpenCOMPort(const std::string&) override { return true; }
    bool SetupCOMPort() override { return true; }
    void CloseCOMPort() override {}
};

class ReplayReceiver : public ReceiverControl {
public:
    void StartReceiver() override { exists = running = true; }
    void PauseReceiver() override { running = false; }
    void StopReceiver() override { running = false; }
    bool ReceiverExists() const override { return exists; }
    bool exists = false, running = false;
};

class AbsentGps : public GpsService {
public:
    bool LoadGpsLibrary() override { return false; }
    bool OpenGpsDevice() override { return false; }
    bool CloseGpsDevice() override { return true; }
    bool ReadGpsPosition(double&, double&, double&, double&, int&) override { return false; }
    std::string EnabledHint() override { return {}; }
};

class QuietPower : public PowerServices {
public:
    bool RequestBacklight() override { return true; }
    void ReleaseBacklight() override {}
    void ResetIdleTimer() override {}
    std::optional<PowerStatus> ReadPowerStatus() override { return PowerStatus{100, true}; }
    std::vector<std::uint32_t> ReadPowerTimeouts() override { return {}; }
};

// A timer element's schedule: due one interval after it was enabled, then every interval.
class TimerSchedule : public ElementObserver {
public:
    TimerSchedule(Timer& timer, const ReplayTime& time) : timer_(timer), time_(time) { timer_.setObserver(this); }
    ~TimerSchedule() override { timer_.setObserver(nullptr); }
    TimerSchedule(const TimerSchedule&) = delete;
    TimerSchedule& operator=(const TimerSchedule&) = delete;

    void elementChanged(const Element&) override {
        if (!timer_.enabled()) {
            due_ = kNever;
        } else if (!wasEnabled_ || timer_.interval() != interval_) {
            due_ = time_.nowMs + timer_.interval();
        }
        wasEnabled_ = timer_.enabled();
        interval_ = timer_.interval();
    }
    std::int64_t due() const { return due_; }
    // Called when the timer fires: the next event is one interval later.
    void fired() {
        if (timer_.enabled() && due_ <= time_.nowMs) due_ = time_.nowMs + std::max<unsigned>(timer_.interval(), 1);
    }

private:
    Timer& timer_;
    const ReplayTime& time_;
    std::int64_t due_ = kNever;
    bool wasEnabled_ = false;
    unsigned interval_ = 0;
};

// Follows the monitored sections for the closing table.
class SectionLog {
public:
    void observe(const TForm1& form, double now) {
        const bool active = form.state.MonitoringActive && form.GpsRunning;
        if (active && !open_) {
            rows_.push_back({now, std::nullopt, 0.0, "", form.maxspeed.text(), false});
            open_ = true;
        } else if (!active && open_) {
            rows_.back().endTime = now;
            open_ = false;
        }
        if (!open_) return;
        SectionRow& row = rows_.back();
        row.distanceKm = form.state.TotalDistance;
        row.limit = form.maxspeed.text();
        if (!form.Label1.text().empty()) row.lastAverage = form.Label1.text();
        const auto average = parseWholeNumber(form.Label1.text());
        const auto limit = parseWholeNumber(form.maxspeed.text());
        if (average && limit && *average > *limit) row.exceeded = true;
    }
    const std::vector<SectionRow>& rows() const { return rows_; }

private:
    std::vector<SectionRow> rows_;
    bool open_ = false;
};

TickEvent tickOf(const TForm1& form) {
    TickEvent t;
    t.Label1 = form.Label1.text();
    t.Label1Color = form.Label1.color() == kGrey ? LabelColor::Grey : LabelColor::White;
    t.attvel = form.attvel.text();
    t.sugg2min = form.sugg2min.text();
    t.sugg2km = form.sugg2km.text();
    t.Image1 = form.Image1.imageName();
    t.signal = form.signal.position();
    t.Tracking = form.state.Tracking;
    t.MonitoringActive = form.state.MonitoringActive;
    t.TotalDistance = form.state.TotalDistance;
    return t;
}

void runCommand(TForm1& form, const ReplayItem& item) {
    switch (item.command) {
        case ReplayCommand::Start: form.start_btClick(); break;
        case ReplayCommand::Stop: form.stop_btClick(); break;
        case ReplayCommand::Exit: form.close_btClick(); break;
        case ReplayCommand::Auto: form.chooseMenuItem(form.MenuItem3); break;
        case ReplayCommand::KmhMph: form.chooseMenuItem(form.MenuItem14); break;
        case ReplayCommand::Language: form.chooseMenuItem(form.MenuItem17); break;
        case ReplayCommand::Alarm: form.chooseMenuItem(form.MenuItem18); break;
        case ReplayCommand::SetComPort: form.chooseMenuItem(form.MenuItem15); break;
        case ReplayCommand::RecordLog: form.chooseMenuItem(form.MenuItem8); break;
        case ReplayCommand::StopRecordLog: form.chooseMenuItem(form.MenuItem12); break;
        case ReplayCommand::ShowLogs: form.chooseMenuItem(form.MenuItem10); break;
        case ReplayCommand::ClearLog: form.chooseMenuItem(form.MenuItem11); break;
        case ReplayCommand::SavePos: form.savepos_btClick(); break;
        case ReplayCommand::About: form.chooseMenuItem(form.MenuItem6); break;
        case ReplayCommand::Limit: form.maxspeed.setText(item.argument); break;
        case ReplayCommand::Port: form.comport.setText(item.argument); break;
    }
}

}  // namespace

int runReplay(const ReplayScript& script, const ReplayOptions& options, std::ostream& out) {
    EventWriter writer(out, options.format);
    ReplayTime time;
    ReplayClock clock(time, options.startTime);
    QuietEventPump pump;
    ReplaySound sound(time, writer, options.programFolder);
    ReplayDialogs dialogs(time, writer, options.programFolder);
    Platform platform{clock, pump, sound, dialogs, options.programFolder};
    ReplaySerial serial;
    ReplayReceiver receiver;
    AbsentGps gps;
    QuietPower power;
    Devices devices{serial, receiver, gps, power};

    TForm1 form(platform, devices);
    form.banner().onBanner = [&](const std::string& text, bool dropped) { writer.banner(time.nowMs, text, dropped); };
    form.onRecord = [&](const std::string& key, const std::string& value) { writer.record(time.nowMs, key, value); };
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
            time.nowMs = itemAt;
            const ReplayItem& item = items[next++];
            if (item.kind == ReplayItemKind::Block) {
                if (receiver.running) form.receiver.offer(item.block);
            } else {
                writer.command(time.nowMs, replayCommandName(item.command), item.argument);
                runCommand(form, item);
            }
        } else if (timer1.due() <= timer2.due()) {
            time.nowMs = timer1.due();
            timer1.fired();
            form.Timer1Timer();
            writer.tick(time.nowMs, tickOf(form));
        } else {
            time.nowMs = timer2.due();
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
