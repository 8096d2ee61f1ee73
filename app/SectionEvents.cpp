// Passing a start gantry begins a monitored section; passing an end gantry ends it.

#include "app/MainWindow.h"
#include "app/Texts.h"

namespace sectavel {

bool TForm1::recordConditionHolds() const {
    return recordingOn() && state.TotalDistance > 0.0 && !state.PendingRecord.empty();
}

void TForm1::closeStretch(StretchEnd end) {
    closed_ = ClosedStretch{Label1.text(), maxspeed.text(), end == StretchEnd::LeftBeforeEnd};
    state.ClosingLeftBeforeEnd = end == StretchEnd::LeftBeforeEnd;
    if (onStretchClosing) onStretchClosing();
    state.ClosingLeftBeforeEnd = false;
    // Records a full storage kept waiting are tried again with every section event and STOP.
    if (recordConditionHolds())
        runHandler([this, end] { writeJourneyRecord(end); });
    else if (!journal_.empty())
        runHandler([this] { journal_.save(); });
}

void TForm1::holdSectionResult() {
    const LimitStanding standing = averageAgainstLimit(closed_.average, closed_.limit);
    const auto text = [&](bool english) {
        return texts::sectionResult(english, closed_.average, closed_.limit, standing, closed_.leftBeforeEnd);
    };
    if (text(true).empty()) return;
    const Rgb colour = closed_.leftBeforeEnd           ? kBlack
                       : standing == LimitStanding::Above ? kResultAbove
                       : standing == LimitStanding::NotAbove ? kResultWithin
                                                             : kBlack;
    notice_.hold(text(true), text(false), colour);
}

void TForm1::enterSection() {
    notice_.release();  // the next gantry: the result of the last section has had its time
    closeStretch();  // a start after a start closes the earlier stretch
    showSectionLimit(matchedRowLimit());
    platform_.sound.play(soundPath("passaggioTutor.WAV"));
    restartStretch();
    watchSectionEnd();
    mostraalert(texts::kSectionStart.pick(englishOn()));
}

void TForm1::watchSectionEnd() {
    const int row = state.LastMatchedGantry;
    if (row >= 0) sectionEnd_.begin(gantries, static_cast<std::size_t>(row));
    else sectionEnd_.clear();
}

bool TForm1::sectionEndOutOfReach() {
    return sectionEnd_.movedAwayFromAll(state.Fix.latitude, state.Fix.longitude);
}

// The gantry awaited does not time this car. After a start gantry nothing was measured: the
// monitor starts afresh as after an end gantry. A section the car left before its end gantry is
// kept in the journal with its figures but without a verdict.
void TForm1::sectionNotTimed(bool wasStart) {
    if (wasStart) {
        state.PendingRecord.clear();
        state.MonitoringActive = false;
        StartSource();  // the source is open: this only resets the monitor
        mostraalert(texts::kSectionNotTimed.pick(englishOn()));
        return;
    }
    closeStretch(StretchEnd::LeftBeforeEnd);
    state.MonitoringActive = false;
    StartSource();
    holdSectionResult();
    mostraalert(texts::kSectionLeft.pick(englishOn()));
}

void TForm1::restartStretch() {
    state.MonitoringActive = true;
    Label1.setText("0");
    sugg2km.setText("");
    sugg2min.setText("");
    // The average restarts from the anchor, the last accumulated position: distance and time both
    // count from there. (Counting the time from the passage itself while the distance counts from
    // an anchor up to two samples behind would show two or three times the real speed right after
    // every start gantry, with a red light and the alarm.)
    state.TotalDistance = 0.0;
    state.StartTime = state.LastSampleTime;
    state.StartTick = state.LastSampleTick;
    state.PendingRecord = startFields(state.StartTime, state.AnchorLat, state.AnchorLon);
}

// A start gantry found ahead while a stretch runs is announced at once; the earlier stretch
// closes at its line, where the next one starts (or when the car turns out not to reach it).
void TForm1::sectionStartAhead() {
    notice_.release();
    platform_.sound.play(soundPath("passaggioTutor.WAV"));
    mostraalert(texts::kSectionStart.pick(englishOn()));
}

void TForm1::sectionStartPassed() {
    closeStretch();
    state.EndAtLine = false;
    showSectionLimit(matchedRowLimit());
    restartStretch();  // the monitor moves the start onto the line when it was crossed
    watchSectionEnd();
}

const GantryRecord* TForm1::matchedRecord() const {
    const int row = state.LastMatchedGantry;
    if (row < 0 || static_cast<std::size_t>(row) >= gantries.size()) return nullptr;
    return &gantries.record(static_cast<std::size_t>(row));
}

int TForm1::matchedRowLimit() const {
    const GantryRecord* r = matchedRecord();
    return r ? r->limitKmh : 0;
}

void TForm1::showSectionLimit(int kmh) {
    restoreDriversLimit();  // the limit of an earlier section ends with it
    if (kmh <= 0) return;
    SectionLimit shown{kmh, maxspeed.text(), 0};
    maxspeed.setText(std::to_string(mphOn() ? convertSpeedLimit(kmh, true) : kmh));
    shown.shownRevision = maxspeed.revision();
    sectionLimit_ = std::move(shown);
}

void TForm1::restoreDriversLimit() {
    if (!sectionLimit_) return;
    const std::string own = sectionLimit_->driversText;
    sectionLimit_.reset();
    maxspeed.setText(own);
}

std::optional<GantryLine> TForm1::matchedGantryLine() {
    const GantryRecord* r = matchedRecord();
    if (!r || !r->placed() || !r->headingReadable) return std::nullopt;
    return GantryLine{r->latitude, r->longitude, r->heading};
}

// An end gantry found ahead is announced at once; the section ends at its line, where the
// gantry times the car (or when the car turns out not to reach it).
void TForm1::sectionEndAhead() {
    platform_.sound.play(soundPath("fineTutor.WAV"));
    mostraalert(texts::kSectionEnd.pick(englishOn()));
}

void TForm1::sectionEndPassed() {
    closeStretch();
    state.MonitoringActive = false;
    StartSource();  // the source is open: this only resets the monitor for the next section
    holdSectionResult();
}

void TForm1::leaveSection() {
    closeStretch();
    state.MonitoringActive = false;
    platform_.sound.play(soundPath("fineTutor.WAV"));
    StartSource();  // the source is open: this only resets the monitor for the next section
    holdSectionResult();
    mostraalert(texts::kSectionEnd.pick(englishOn()));
}

}  // namespace sectavel
