#include "tools/cli/DriveSampler.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

#include "app/MainWindow.h"
#include "common/SplitString.h"
#include "journal/DateTimeText.h"
#include "monitor/MonitorState.h"
#include "settings/PositionRows.h"

namespace sectavel {
namespace {

bool usableFix(const GpsFix& fix) {
    return fix.signal >= kUsableSignal && !isUnset(fix.latitude, fix.longitude);
}

std::optional<double> number(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

double localToUtcSeconds(double dayCount) {
    const CivilDateTime c = civilDateTime(dayCount);
    std::tm fields = toTm(c);
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))  // outside what the zone can tell: taken as UTC
        return (dayCount - 25569.0) * 86400.0;
    return static_cast<double>(seconds) + c.millisecond / 1000.0;
}

void DriveSampler::attach(const TForm1& form) { form_ = &form; }

namespace {

DriveSample sampleOf(std::int64_t t, double now, const TForm1& form) {
    const MonitorState& state = form.state;
    DriveSample s;
    s.t = t;
    s.time = now;
    s.utcSeconds = localToUtcSeconds(now);
    s.latitude = state.Fix.latitude;
    s.longitude = state.Fix.longitude;
    s.course = state.Fix.course;
    s.speed = state.Fix.speed;
    s.signal = state.Fix.signal;
    s.usable = usableFix(state.Fix);
    s.average = form.Label1.text();
    s.averageStale = form.Label1.color() == kGrey;
    s.suggested = form.sugg2km.text();
    s.nextGantry = form.sugg2min.text();
    s.limit = form.maxspeed.text();
    s.tracking = state.Tracking;
    s.monitoring = state.MonitoringActive;
    s.totalDistance = state.TotalDistance;
    s.mph = form.mphOn();
    return s;
}

}  // namespace

void DriveSampler::tick(std::int64_t t, double now, const TForm1& form) {
    const MonitorState& state = form.state;
    DriveSample s = sampleOf(t, now, form);
    // A pass that met an end gantry ended with the monitor reset (no fix, no average): it is
    // drawn as it was when the gantry was found.
    if (beforeReset_ && beforeReset_->t == t) s = *beforeReset_;
    beforeReset_.reset();
    if (s.usable) {
        lastLatitude_ = s.latitude;
        lastLongitude_ = s.longitude;
    }
    drive_.samples.push_back(s);

    // The start gantry's line crossed: the section counts from there.
    const bool crossedStartLine = awaitingStartLine_ && state.AwaitedLine != AwaitedGantry::Start;
    awaitingStartLine_ = state.AwaitedLine == AwaitedGantry::Start;
    if (state.AwaitedLine != AwaitedGantry::ChainedStart) awaitingChainedLine_ = false;
    recordFor_.reset();
    if (open_ && crossedStartLine && state.MonitoringActive && state.StartTime != openStartTime_) {
        openStartTime_ = state.StartTime;
        DriveSection& section = drive_.sections.back();
        section.startTime = state.StartTime;
        section.startUtcSeconds = localToUtcSeconds(state.StartTime);
        section.startLatitude = state.AnchorLat;
        section.startLongitude = state.AnchorLon;
    }

    // Sections the gantries did not mark: START with automatic search off, STOP, or a restart
    // of the averaging (STOP and START between two passes).
    const bool active = state.MonitoringActive && form.GpsRunning;
    if (open_ && (!active || (openStartTime_ != 0.0 && state.StartTime != openStartTime_))) closeWhereLastSeen(1);
    if (!open_ && active) open(t, now, form, false);
    if (open_) {
        if (openStartTime_ == 0.0) openStartTime_ = state.StartTime;
        takeTotals(form);
    }
}

void DriveSampler::gantry(std::int64_t t, double now, const TForm1& form, bool start) {
    GantryPassage g;
    g.t = t;
    g.time = now;
    g.utcSeconds = localToUtcSeconds(now);
    g.start = start;
    g.latitude = form.state.Fix.latitude;
    g.longitude = form.state.Fix.longitude;
    // The row the search matched: "longitude;latitude;heading;kind".
    const int row = form.state.LastMatchedGantry;
    if (row >= 0 && static_cast<std::size_t>(row) < form.gantries.size()) {
        const StringArray fields = SplitString(form.gantries.row(static_cast<std::size_t>(row)), ';');
        if (fields.size() >= 2) {
            const auto lon = number(fields[0]), lat = number(fields[1]);
            if (lon && lat) {
                g.latitude = *lat;
                g.longitude = *lon;
            }
        }
    }
    drive_.gantries.push_back(g);
    if (!start && form.state.AwaitedLine == AwaitedGantry::End && open_) {
        awaitingEndLine_ = true;  // the section goes on to the line; its record closes it
        return;
    }
    if (start && form.state.AwaitedLine == AwaitedGantry::ChainedStart && open_) {
        awaitingChainedLine_ = true;  // likewise, and the next section starts there
        return;
    }
    if (!start) beforeReset_ = sampleOf(t, now, form);
    if (usableFix(form.state.Fix)) {
        lastLatitude_ = form.state.Fix.latitude;
        lastLongitude_ = form.state.Fix.longitude;
    }
    // The totals at this moment are the section's last: the monitor is reset right after.
    if (open_) {
        takeTotals(form);
        close(t, now, true);
    }
    if (start) {
        open(t, now, form, true);
        openStartTime_ = now;  // the start gantry restarts the averaging now
        awaitingStartLine_ = form.state.AwaitedLine == AwaitedGantry::Start;
    }
}

void DriveSampler::stretchClosing(std::int64_t t, const TForm1& form) {
    recordFor_.reset();
    // Closed on the end gantry's line (or a start gantry's, after a start): the section's totals
    // and end are those of the crossing, and the pass is drawn as it was then, before the monitor
    // was reset.
    const bool chained = awaitingChainedLine_;
    if (form.state.ClosingLeftBeforeEnd && open_) {
        // The car left before the end gantry: the stretch ends at the last pass, without a verdict.
        awaitingEndLine_ = awaitingChainedLine_ = false;
        takeTotals(form);
        drive_.sections.back().leftBeforeEnd = true;
        const std::size_t sections = drive_.sections.size();
        closeWhereLastSeen(0);
        if (drive_.sections.size() == sections) recordFor_ = sections - 1;
        return;
    }
    if (!(awaitingEndLine_ || chained) || !open_ || !form.state.EndAtLine) return;
    awaitingEndLine_ = false;
    awaitingChainedLine_ = false;
    const MonitorState& state = form.state;
    takeTotals(form);
    beforeReset_ = sampleOf(t, state.EndTime, form);
    lastLatitude_ = state.EndLat;
    lastLongitude_ = state.EndLon;
    const std::size_t sections = drive_.sections.size();
    close(t, state.EndTime, true);
    if (drive_.sections.size() == sections) recordFor_ = sections - 1;  // else nothing was measured
    // The next section starts on the same line; the monitor's start is taken at the next pass.
    if (chained) open(t, state.EndTime, form, true);
}

void DriveSampler::block(std::int64_t, const ReplayItem& item) {
    if (!item.utcDay) return;
    if (!drive_.firstLogDay) drive_.firstLogDay = item.utcDay;
    drive_.lastLogDay = item.utcDay;
}

void DriveSampler::record(std::int64_t, const std::string& key, const std::string& value) {
    // The record of a section is written while it is still open, or just after its line closed it.
    if (!drive_.sections.empty()) drive_.sections[recordFor_.value_or(drive_.sections.size() - 1)].record = key + "=" + value;
}

void DriveSampler::finished(std::int64_t, double, const TForm1& form) {
    if (open_) closeWhereLastSeen(0);
    drive_.english = form.englishOn();
    drive_.mph = form.mphOn();
    drive_.openStreetMapGantries = hasImportedPositionRows(form.settingsPath());
}

void DriveSampler::open(std::int64_t t, double now, const TForm1& form, bool atGantry) {
    DriveSection section;
    section.startT = section.endT = t;
    section.startTime = section.endTime = now;
    section.startUtcSeconds = section.endUtcSeconds = localToUtcSeconds(now);
    section.startLatitude = section.endLatitude = lastLatitude_;
    section.startLongitude = section.endLongitude = lastLongitude_;
    section.startedAtGantry = atGantry;
    section.limit = form.maxspeed.text();
    section.mph = form.mphOn();
    drive_.sections.push_back(section);
    open_ = true;
    openStartTime_ = 0.0;
}

void DriveSampler::close(std::int64_t t, double now, bool atGantry) {
    DriveSection& section = drive_.sections.back();
    section.endT = t;
    section.endTime = now;
    section.endUtcSeconds = localToUtcSeconds(now);
    section.endLatitude = lastLatitude_;
    section.endLongitude = lastLongitude_;
    section.endedAtGantry = atGantry;
    open_ = false;
    // Nothing measured (a start and an end found in the same pass or one right after the other):
    // no section, as in the replay's table.
    if (section.distanceKm == 0.0) drive_.sections.pop_back();
}

void DriveSampler::closeWhereLastSeen(std::size_t passesAgo) {
    // The section ends at the last pass that saw it open.
    const std::vector<DriveSample>& samples = drive_.samples;
    const DriveSection& section = drive_.sections.back();
    if (samples.size() > passesAgo && samples[samples.size() - 1 - passesAgo].t >= section.startT) {
        const DriveSample& seen = samples[samples.size() - 1 - passesAgo];
        close(seen.t, seen.time, false);
    } else {
        close(section.startT, section.startTime, false);
    }
}

void DriveSampler::takeTotals(const TForm1& form) {
    DriveSection& section = drive_.sections.back();
    section.distanceKm = form.state.TotalDistance;
    section.limit = form.maxspeed.text();
    section.mph = form.mphOn();
    // The average shown; the "0" of a fresh start counts only until a real one is shown.
    const std::string average = form.Label1.text();
    if (!average.empty()) section.finalAverage = average;
}

}  // namespace sectavel
