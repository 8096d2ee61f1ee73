#include "tools/cli/ProgramEvents.h"

#include <algorithm>
#include <optional>

#include "common/AboveLimit.h"
#include "platform/Clock.h"

namespace sectavel {

std::string relativeTo(const std::filesystem::path& folder, const std::filesystem::path& file) {
    return slashPath(file.lexically_relative(folder).generic_string());
}

void EventSoundPlayer::play(const std::filesystem::path& file) {
    writer_.sound(time_(), relativeTo(folder_, file));
    if (player_) player_->play(file);
}

Answer EventDialogs::message(const std::string& caption, const std::string& text, Buttons buttons) {
    writer_.message(time_(), caption, text, buttons);
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

void EventDialogs::reportError(const std::string& text) { writer_.error(time_(), text); }

void EventDialogs::openPage(const std::filesystem::path& page) { writer_.open(time_(), relativeTo(folder_, page)); }

TimerSchedule::TimerSchedule(Timer& timer, RunTime time) : timer_(timer), time_(std::move(time)) {
    timer_.setObserver(this);
}

TimerSchedule::~TimerSchedule() { timer_.setObserver(nullptr); }

void TimerSchedule::elementChanged(const Element&) {
    if (!timer_.enabled()) {
        due_ = kNever;
    } else if (!wasEnabled_ || timer_.interval() != interval_) {
        due_ = time_() + timer_.interval();
    }
    wasEnabled_ = timer_.enabled();
    interval_ = timer_.interval();
}

void TimerSchedule::fired() {
    const std::int64_t now = time_();
    if (timer_.enabled() && due_ <= now) due_ = now + std::max<unsigned>(timer_.interval(), 1);
}

void SectionLog::observe(const TForm1& form, double now, std::uint64_t tickMs) {
    const bool active = form.state.MonitoringActive && form.GpsRunning;
    if (active && !open_) {
        rows_.push_back({now, std::nullopt, 0.0, "", form.maxspeed.text(), false});
        open_ = true;
    } else if (!active && open_) {
        close(now, tickMs);
    }
    if (open_) takeTotals(form, tickMs);
}

void SectionLog::stretchClosing(const TForm1& form, double now, std::uint64_t tickMs) {
    if (!open_) return;
    takeTotals(form, tickMs);
    if (form.state.ClosingLeftBeforeEnd) {
        // The gantries timed nothing: no verdict, and no time above a limit that was never judged.
        rows_.back().leftBeforeEnd = true;
        rows_.back().exceeded = false;
        aboveSince_.reset();
        rows_.back().secondsAbove = 0.0;
    }
    close(form.state.EndAtLine ? form.state.EndTime : now, tickMs);
}

void SectionLog::close(double now, std::uint64_t tickMs) {
    endTimeAbove(tickMs);
    rows_.back().endTime = now;
    open_ = false;
    // A stretch over which nothing was measured (a start and an end found in the same pass or one
    // right after the other) is no section: it is left out, as on the drive's page.
    if (rows_.back().distanceKm == 0.0) rows_.pop_back();
}

void SectionLog::takeTotals(const TForm1& form, std::uint64_t tickMs) {
    SectionRow& row = rows_.back();
    // The stretch's own start, as its record has it: the start gantry's line once it is crossed.
    if (form.state.StartTime > 0.0) row.startTime = form.state.StartTime;
    row.distanceKm = form.state.TotalDistance;
    row.limit = form.maxspeed.text();
    if (!form.Label1.text().empty()) row.lastAverage = form.Label1.text();
    row.exceeded = averageAgainstLimit(row.lastAverage, row.limit) == LimitStanding::Above;
    if (row.exceeded && !aboveSince_) aboveSince_ = tickMs;
    if (!row.exceeded) endTimeAbove(tickMs);
}

void SectionLog::endTimeAbove(std::uint64_t tickMs) {
    if (!aboveSince_) return;
    rows_.back().secondsAbove += secondsBetween(*aboveSince_, tickMs);
    aboveSince_.reset();
}

TickEvent tickOf(const TForm1& form) {
    TickEvent t;
    t.Label1 = form.Label1.text();
    t.Label1Color = form.Label1.color() == kGrey ? LabelColor::Grey : LabelColor::White;
    t.attvel = form.attvel.text();
    t.sugg2min = form.sugg2min.text();
    t.sugg2km = form.sugg2km.text();
    t.maxspeed = form.maxspeed.text();
    t.Image1 = form.Image1.imageName();
    t.signal = form.signal.position();
    t.Tracking = form.state.Tracking;
    t.MonitoringActive = form.state.MonitoringActive;
    t.TotalDistance = form.state.TotalDistance;
    return t;
}

void runCommand(TForm1& form, ReplayCommand command, const std::string& argument) {
    switch (command) {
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
        case ReplayCommand::Limit: form.maxspeed.setText(argument); break;
        case ReplayCommand::Port: form.comport.setText(argument); break;
    }
}

const Element& commandElement(const TForm1& form, ReplayCommand command) {
    switch (command) {
        case ReplayCommand::Start: return form.start_bt;
        case ReplayCommand::Stop: return form.stop_bt;
        case ReplayCommand::Exit: return form.close_bt;
        case ReplayCommand::Auto: return form.MenuItem3;
        case ReplayCommand::KmhMph: return form.MenuItem14;
        case ReplayCommand::Language: return form.MenuItem17;
        case ReplayCommand::Alarm: return form.MenuItem18;
        case ReplayCommand::SetComPort: return form.MenuItem15;
        case ReplayCommand::RecordLog: return form.MenuItem8;
        case ReplayCommand::StopRecordLog: return form.MenuItem12;
        case ReplayCommand::ShowLogs: return form.MenuItem10;
        case ReplayCommand::ClearLog: return form.MenuItem11;
        case ReplayCommand::SavePos: return form.savepos_bt;
        case ReplayCommand::About: return form.MenuItem6;
        case ReplayCommand::Limit: return form.maxspeed;
        case ReplayCommand::Port: return form.comport;
    }
    return form.close_bt;
}

bool commandAvailable(const TForm1& form, ReplayCommand command) {
    const Element& element = commandElement(form, command);
    return element.visible() && element.enabled();
}

void giveCommand(TForm1& form, EventWriter& writer, std::int64_t t, ReplayCommand command,
                 const std::string& argument) {
    const bool available = commandAvailable(form, command);
    writer.command(t, replayCommandName(command), argument, !available);
    if (available) runCommand(form, command, argument);
}

void writeWindowEvents(TForm1& form, const RunTime& time, EventWriter& writer) {
    form.banner().onBanner = [time, &writer](const std::string& text, bool dropped) {
        writer.banner(time(), text, dropped);
    };
    form.heldNotice().onNotice = [time, &writer](const std::string& text) { writer.heldBanner(time(), text); };
    form.onRecord = [time, &writer](const std::string& key, const std::string& value) {
        writer.record(time(), key, value);
    };
}

}  // namespace sectavel
