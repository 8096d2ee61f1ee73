#include "monitor/MonitorCycle.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/Rounding.h"
#include "common/SpeedUnits.h"
#include "geo/Geodesic.h"
#include "input/NmeaParser.h"
#include "monitor/Advice.h"
#include "monitor/SpeedLimit.h"

namespace sectavel {

std::int64_t segmentSpeed(double distanceKm, double seconds, bool mph) {
    std::int64_t v = roundHalfUp(distanceKm / seconds * 3600.0);
    if (mph) v = roundHalfUp(static_cast<double>(v) * kMphFactor);
    return v;
}

namespace {

bool isMovingPlausibly(double speed) {
    const double s = std::fabs(speed);
    return s > kMoving && s < kCeiling;
}

}  // namespace

void MonitorCycle::monitorTick() {
    // Heartbeat: the bar flashes while there is no validated stream.
    if (el_.signal.position() == 0 || !st_.Tracking) indicators_.blinkSignalBar();

    // Fix intake. The same block may come again on later passes; an unchanged position is
    // recognised below and takes no sample.
    bool silent = false;
    if (st_.UseGpsDriver) {
        // No answer leaves the fix as it was.
        if (const auto reading = host_.gpsReading())
            st_.Fix = fixFromReading(*reading, host_.mphOn(), st_.Fix.course);
    } else {
        const ReceiverBlock block = host_.newestBlock();
        silent = receiverSilent(block.serial);
        st_.Fix = silent ? GpsFix{} : fixFromNmea(block.text, host_.mphOn());
        const bool lost =
            silent && (st_.HeardSinceStart || platform_.clock.tickMs() - st_.LastBlockTick >= kFirstBlockMs);
        if (lost != st_.ReceiverLost) {
            st_.ReceiverLost = lost;
            host_.receiverLost(lost);
        }
    }
    if (!st_.Fix.speedKnown || !st_.Fix.courseKnown) deriveMotion();

    if (st_.Tracking) {
        el_.attvel.setText(silent ? kNoSpeedText : std::to_string(roundHalfUp(st_.Fix.speed)));
        st_.StaleTicks = std::min(st_.StaleTicks + 1, kStaleLimit);
        indicators_.showStale();
    }

    const bool usable = st_.Fix.signal >= kUsableSignal && !isUnset(st_.Fix.latitude, st_.Fix.longitude);
    if (!usable) {
        ++st_.NoFixCount;
        // Where the fix is not refreshed (the GPS service without an answer) this keeps halving
        // and settles at 1.
        st_.Fix.signal = static_cast<std::int32_t>(roundHalfUp(st_.Fix.signal / 2.0));
        if (st_.NoFixCount > kNoFixLimit || silent) {
            st_.NoFixCount = kNoFixLimit;
            indicators_.showNoFix();
        }
        indicators_.showSignalBar();
        return;
    }
    st_.NoFixCount = 0;

    if (!st_.Tracking && !acquire()) return;

    indicators_.updateSpeedLed();
    indicators_.animateRadar();
    indicators_.showSignalBar();

    if (!accumulate()) return;

    platform_.events.processEvents();
}

bool MonitorCycle::acquire() {
    const GpsFix& fix = st_.Fix;
    if (isUnset(st_.ProbeLat, st_.ProbeLon)) {
        st_.ProbeLat = fix.latitude;
        st_.ProbeLon = fix.longitude;
        markSample();
        indicators_.showSignalBar();
        return false;
    }
    const bool moved = fix.latitude != st_.ProbeLat || fix.longitude != st_.ProbeLon;
    if (!isMovingPlausibly(fix.speed) || !moved) return true;

    const double d = distanza(fix.longitude, fix.latitude, st_.ProbeLon, st_.ProbeLat);
    const double t = secondsBetween(st_.LastSampleTick, platform_.clock.tickMs());
    const std::int64_t v = (t <= 0.0 || d <= kShortestStep) ? 0 : segmentSpeed(d, t, host_.mphOn());
    if (std::fabs(static_cast<double>(v) - fix.speed) < kAgreement && fix.signal >= kLockSignal) {
        st_.Tracking = true;
        st_.TotalDistance = 0.0;
        st_.StaleTicks = 0;
        el_.Label1.setText("0");
    } else {
        st_.ProbeLat = fix.latitude;
        st_.ProbeLon = fix.longitude;
        markSample();
    }
    return true;
}

bool MonitorCycle::accumulate() {
    const GpsFix& fix = st_.Fix;
    if (!st_.Tracking) return true;
    // A car standing in a queue or at a rest area drives nothing: the time runs on at 0 km/h.
    if (!isUnset(st_.AnchorLat, st_.AnchorLon) && std::fabs(fix.speed) <= kMoving) {
        standStill();
        return true;
    }
    if (fix.latitude == st_.AnchorLat && fix.longitude == st_.AnchorLon) return true;

    if (isUnset(st_.AnchorLat, st_.AnchorLon)) {
        st_.AnchorLat = fix.latitude;
        st_.AnchorLon = fix.longitude;
        markSample();
        st_.StartTime = st_.LastSampleTime;
        st_.StartTick = st_.LastSampleTick;
        st_.PendingRecord = host_.startFields(st_.StartTime, st_.AnchorLat, st_.AnchorLon);
        startSpan();
        indicators_.showSignalBar();
        return false;
    }

    const double d = distanza(fix.longitude, fix.latitude, st_.AnchorLon, st_.AnchorLat);
    const double t = secondsBetween(st_.LastSampleTick, platform_.clock.tickMs());
    ++st_.SampleCount;
    // Implausible samples are dropped; the anchor stays, so the next accepted sample measures
    // across them.
    if (t <= 0.0 || d <= kShortestStep) return true;
    if (std::llabs(segmentSpeed(d, t, host_.mphOn())) >= static_cast<std::int64_t>(kCeiling)) return true;
    if (!isMovingPlausibly(fix.speed)) return true;

    // The distance the fix speeds say was driven since the last accepted sample (trapezoid).
    const std::uint64_t tick = platform_.clock.tickMs();
    const double kmh = fixSpeedKmh();
    const Sample previous{{st_.LastAcceptedLat, st_.LastAcceptedLon, static_cast<double>(st_.LastAcceptedTick)},
                          st_.LastAcceptedKmh};
    addSpeedDistance(kmh, tick);
    const Sample current{{fix.latitude, fix.longitude, static_cast<double>(tick)}, kmh};
    rememberSample(current.place);

    if (st_.SampleCount > kStride) accumulationStep(stepDistance(d));

    st_.StaleTicks = 0;
    // While the line that closes the stretch is awaited no other gantry is looked for (the start
    // gantry of a short section may still be within reach behind the car).
    const bool closingAtLine = st_.AwaitedLine == AwaitedGantry::End || st_.AwaitedLine == AwaitedGantry::ChainedStart;
    if (host_.autoSearchOn() && !closingAtLine) {
        const PassageResult passage = host_.findPassedGantry();
        const std::optional<GantryLine> line = passage == kNoPassage ? std::nullopt : host_.matchedGantryLine();
        if (line) {
            st_.AwaitedLine = passage == kEndGantry   ? AwaitedGantry::End
                              : st_.MonitoringActive ? AwaitedGantry::ChainedStart
                                                     : AwaitedGantry::Start;
            st_.Line = *line;
            st_.LineSeenTick = tick;
            st_.CrossingPending = false;  // a crossing of another gantry's line is no longer judged
        }
        if (passage == kStartGantry)
            st_.AwaitedLine == AwaitedGantry::ChainedStart ? host_.sectionStartAhead() : host_.enterSection();
        else if (passage == kEndGantry)
            line ? host_.sectionEndAhead() : host_.leaveSection();
        // A pass run while the banner slid has taken newer samples and followed the line itself.
        if (st_.LastAcceptedTick != tick) return true;
        // A section whose every end gantry the car has moved away from was left before its end.
        if (passage == kNoPassage && st_.MonitoringActive && st_.AwaitedLine == AwaitedGantry::None &&
            host_.sectionEndOutOfReach()) {
            host_.sectionNotTimed(false);
            return true;
        }
    }
    if (st_.AwaitedLine != AwaitedGantry::None) followLine(previous, current);
    return true;
}

void MonitorCycle::addSpeedDistance(double kmh, std::uint64_t tick) {
    const double km = (st_.LastAcceptedKmh + kmh) / 2.0 * secondsBetween(st_.LastAcceptedTick, tick) / 3600.0;
    st_.SpanSpeedKm += km;
    st_.OdometerKm += km;
    if (tick - st_.LastAcceptedTick > kFixGapMs) st_.SpanHasGap = true;
    st_.LastAcceptedKmh = kmh;
    st_.LastAcceptedTick = tick;
    st_.LastAcceptedLat = st_.Fix.latitude;
    st_.LastAcceptedLon = st_.Fix.longitude;
}

void MonitorCycle::standStill() {
    const std::uint64_t tick = platform_.clock.tickMs();
    if (tick <= st_.LastAcceptedTick) return;
    addSpeedDistance(0.0, tick);
    st_.StaleTicks = 0;
    // The average falls while the car stands, as the gantries' does: what was driven over the
    // time since the start, up to now.
    if (const auto average = averageOf(st_.TotalDistance + st_.SpanSpeedKm, secondsBetween(st_.StartTick, tick)))
        el_.Label1.setText(std::to_string(*average));
}

void MonitorCycle::rememberSample(const LinePoint& place) {
    st_.RecentSamples[st_.RecentNext] = place;
    st_.RecentNext = (st_.RecentNext + 1) % st_.RecentSamples.size();
    st_.RecentCount = std::min(st_.RecentCount + 1, st_.RecentSamples.size());
}

bool MonitorCycle::onGantryCarriageway(const LineCrossing& crossing) const {
    const GantryLine& g = st_.Line;
    double sum = metresBesideGantry(g, crossing.latitude, crossing.longitude);
    int count = 1;
    for (std::size_t i = 0; i < st_.RecentCount; ++i) {
        const LinePoint& p = st_.RecentSamples[i];
        if (std::fabs(metresPastLine(g, p.latitude, p.longitude)) > kCarriagewayWindowMetres) continue;
        sum += metresBesideGantry(g, p.latitude, p.longitude);
        ++count;
    }
    return std::fabs(sum / count) <= carriagewayMetres(st_.Fix.hdop);
}

void MonitorCycle::deriveMotion() {
    GpsFix& fix = st_.Fix;
    if (isUnset(fix.latitude, fix.longitude)) return;
    const std::uint64_t tick = platform_.clock.tickMs();
    if (isUnset(st_.DerivedFromLat, st_.DerivedFromLon)) {
        st_.DerivedKmh = 0.0;
    } else if (fix.latitude != st_.DerivedFromLat || fix.longitude != st_.DerivedFromLon) {
        double km = 0.0, forward = 0.0, back = 0.0;
        DistDirs_WGS84(st_.DerivedFromLat, st_.DerivedFromLon, fix.latitude, fix.longitude, km, forward, back);
        const double seconds = secondsBetween(st_.DerivedFromTick, tick);
        if (km < 0.0 || seconds <= 0.0) return;  // no distance, or the same pass: keep what was derived
        st_.DerivedKmh = km / seconds * 3600.0;
        if (km * 1000.0 >= 2.0) st_.DerivedCourse = forward;  // a hop shorter than the noise has no direction
    } else {
        // The same place: the same block again, or a car standing still.
        if (tick - st_.DerivedFromTick >= kDerivedStandingMs) st_.DerivedKmh = 0.0;
        if (!fix.speedKnown) fix.speed = inDisplayUnit(st_.DerivedKmh, host_.mphOn());
        if (!fix.courseKnown) fix.course = st_.DerivedCourse;
        return;
    }
    st_.DerivedFromLat = fix.latitude;
    st_.DerivedFromLon = fix.longitude;
    st_.DerivedFromTick = tick;
    if (!fix.speedKnown) fix.speed = inDisplayUnit(st_.DerivedKmh, host_.mphOn());
    if (!fix.courseKnown) fix.course = st_.DerivedCourse;
}

double MonitorCycle::stepDistance(double chordKm) const {
    // The fix speeds' trapezoid is the distance driven along the road: the receiver measures
    // speed from the carrier's Doppler shift, far more closely than it places the car. Straight
    // lines between positions fall short in bends, and position noise lengthens them however
    // small (a 25 m noise added 1 to 5 km/h to a 3 km section). Only across a gap may the speeds
    // before and after miss what happened in between; there the chord, the shortest way the
    // car can have gone, is the floor.
    if (st_.SpanHasGap) return std::max(chordKm, st_.SpanSpeedKm);
    return st_.SpanSpeedKm;
}

void MonitorCycle::followLine(const Sample& previous, const Sample& current) {
    if (st_.CrossingPending) {
        ++st_.SamplesPastLine;
        if (st_.SamplesPastLine >= kSamplesPastLine ||
            metresPastLine(st_.Line, current.place.latitude, current.place.longitude) >= kCarriagewayWindowMetres)
            judgeCrossing();
        return;
    }
    if (const std::optional<LineCrossing> crossing =
            gantryLineCrossing(st_.Line, previous.place, current.place, kLineLateralMetres)) {
        // What the speeds say was driven from the line to the newest fix.
        const double kmhAtLine = previous.kmh + crossing->fraction * (current.kmh - previous.kmh);
        const auto tickAtLine = static_cast<std::uint64_t>(std::llround(crossing->tickMs));
        const double beyondKm = (kmhAtLine + current.kmh) / 2.0 * secondsBetween(tickAtLine, st_.LastAcceptedTick) / 3600.0;
        st_.CrossingPending = true;
        st_.PendingCrossing = *crossing;
        st_.OdometerAtLine = st_.OdometerKm - beyondKm;
        st_.SamplesPastLine = 0;
        return;
    }
    const GantryLine& g = st_.Line;
    const double away = distanza(g.longitude, g.latitude, current.place.longitude, current.place.latitude);
    const bool passedUnseen = metresPastLine(g, previous.place.latitude, previous.place.longitude) >= 0.0 &&
                              metresPastLine(g, current.place.latitude, current.place.longitude) >= 0.0;
    const bool leaving = away > kLineGiveUpKm &&
                         away > distanza(g.longitude, g.latitude, previous.place.longitude, previous.place.latitude);
    if (!passedUnseen && !leaving && st_.LastAcceptedTick - st_.LineSeenTick <= kLineWaitMs) return;
    const AwaitedGantry awaited = st_.AwaitedLine;
    st_.AwaitedLine = AwaitedGantry::None;
    // The car moved away from the gantry without crossing its line: it left the road before it.
    if (leaving && !passedUnseen) {
        host_.sectionNotTimed(awaited == AwaitedGantry::Start);
        return;
    }
    // The line was passed before it could be seen, or not reached in time: a stretch that was to
    // close there closes now, at the newest fix (and after a start the next one counts from the
    // anchor); a restarted one keeps the bounds it had when the gantry was found ahead.
    if (awaited == AwaitedGantry::End) host_.sectionEndPassed();
    if (awaited == AwaitedGantry::ChainedStart) host_.sectionStartPassed();
}

void MonitorCycle::judgeCrossing() {
    st_.CrossingPending = false;
    const LineCrossing crossing = st_.PendingCrossing;
    const AwaitedGantry awaited = st_.AwaitedLine;
    if (!onGantryCarriageway(crossing)) {
        st_.AwaitedLine = AwaitedGantry::None;
        host_.sectionNotTimed(awaited == AwaitedGantry::Start);
        return;
    }
    const auto tickAtLine = static_cast<std::uint64_t>(std::llround(crossing.tickMs));
    const double beyondKm = std::max(0.0, st_.OdometerKm - st_.OdometerAtLine);
    const std::uint64_t newest = st_.LastAcceptedTick;
    if (awaited != AwaitedGantry::Start) closeAtLine(crossing, tickAtLine, beyondKm);
    if (awaited == AwaitedGantry::End) host_.sectionEndPassed();
    if (awaited == AwaitedGantry::ChainedStart) {
        host_.sectionStartPassed();
        // A pass run while the record's message box was open has counted on from there.
        if (st_.LastAcceptedTick != newest) return;
    }
    if (awaited != AwaitedGantry::End) restartAtLine(crossing, tickAtLine, beyondKm);
}

void MonitorCycle::restartAtLine(const LineCrossing& crossing, std::uint64_t tickAtLine, double beyondKm) {
    // The stretch starts on the line: the crossing becomes the anchor, with the newest fix as
    // the first sample after it.
    st_.AwaitedLine = AwaitedGantry::None;
    st_.TotalDistance = 0.0;
    st_.AnchorLat = crossing.latitude;
    st_.AnchorLon = crossing.longitude;
    st_.StartTick = st_.LastSampleTick = tickAtLine;
    st_.StartTime = st_.LastSampleTime = localTimeAt(tickAtLine);
    st_.PendingRecord = host_.startFields(st_.StartTime, st_.AnchorLat, st_.AnchorLon);
    st_.SpanSpeedKm = beyondKm;
    st_.SpanHasGap = st_.LastAcceptedTick - tickAtLine > kFixGapMs;
    st_.SampleCount = 1;
}

void MonitorCycle::closeAtLine(const LineCrossing& crossing, std::uint64_t tickAtLine, double beyondKm) {
    // The total up to the newest fix, less what was driven past the line.
    if (st_.Fix.latitude != st_.AnchorLat || st_.Fix.longitude != st_.AnchorLon)
        accumulationStep(stepDistance(distanza(st_.Fix.longitude, st_.Fix.latitude, st_.AnchorLon, st_.AnchorLat)));
    st_.TotalDistance = std::max(0.0, st_.TotalDistance - beyondKm);
    if (const auto average = averageOver(secondsBetween(st_.StartTick, tickAtLine)))
        el_.Label1.setText(std::to_string(*average));
    st_.AwaitedLine = AwaitedGantry::None;
    st_.EndAtLine = true;
    st_.EndLat = crossing.latitude;
    st_.EndLon = crossing.longitude;
    st_.EndTime = localTimeAt(tickAtLine);
}

double MonitorCycle::localTimeAt(std::uint64_t tick) const {
    const std::uint64_t now = platform_.clock.tickMs();
    const double back = now >= tick ? static_cast<double>(now - tick) : -static_cast<double>(tick - now);
    return platform_.clock.now() - back / 86400000.0;
}

void MonitorCycle::accumulationStep(double distanceKm) {
    st_.TotalDistance += distanceKm;
    st_.AnchorLat = st_.Fix.latitude;
    st_.AnchorLon = st_.Fix.longitude;
    markSample();
    startSpan();

    const double seconds = secondsBetween(st_.StartTick, st_.LastSampleTick);
    if (seconds <= 0.0 || st_.TotalDistance <= kShortestStep) return;  // the next sample accumulates again

    if (const auto average = averageOver(seconds)) {
        el_.Label1.setText(std::to_string(*average));
        showAdvice(*average, seconds);
    }
    st_.SampleCount = 0;
}

std::optional<std::int64_t> MonitorCycle::averageOver(double seconds) const {
    return averageOf(st_.TotalDistance, seconds);
}

std::optional<std::int64_t> MonitorCycle::averageOf(double distanceKm, double seconds) const {
    if (seconds <= 0.0 || distanceKm <= kShortestStep) return std::nullopt;
    std::int64_t average = roundHalfUp(distanceKm / seconds * 3600.0);
    if (host_.mphOn()) average = roundHalfUp(static_cast<double>(average) * kMphFactor);
    if (std::llabs(average) >= static_cast<std::int64_t>(kCeiling)) return std::nullopt;
    return average;
}

bool MonitorCycle::receiverSilent(std::uint64_t serial) {
    const std::uint64_t tick = platform_.clock.tickMs();
    if (serial != st_.LastBlockSerial) {
        st_.LastBlockSerial = serial;
        st_.LastBlockTick = tick;
        st_.HeardSinceStart = true;
        return false;
    }
    return tick - st_.LastBlockTick >= kSilentReceiverMs;
}

double MonitorCycle::fixSpeedKmh() const {
    const double speed = std::fabs(st_.Fix.speed);
    return host_.mphOn() ? speed / kMphFactor : speed;
}

void MonitorCycle::startSpan() {
    st_.LastAcceptedLat = st_.AnchorLat;
    st_.LastAcceptedLon = st_.AnchorLon;
    st_.SpanSpeedKm = 0.0;
    st_.SpanHasGap = false;
    st_.LastAcceptedKmh = fixSpeedKmh();
    st_.LastAcceptedTick = st_.LastSampleTick;
}

void MonitorCycle::markSample() {
    st_.LastSampleTime = platform_.clock.now();
    st_.LastSampleTick = platform_.clock.tickMs();
}

void MonitorCycle::showAdvice(std::int64_t average, double seconds) {
    const double dn = host_.distanceToNextGantry();
    const bool mph = host_.mphOn();
    el_.sugg2min.setText(nextGantryDistanceText(dn, mph));
    const std::int32_t limit = readSpeedLimit(host_.speedLimitText(), host_.englishOn());
    const double factor = mph ? kMphFactor : 1.0;
    el_.sugg2km.setText(suggestedSpeed(average, seconds, dn * factor, st_.TotalDistance, limit, mph));
}

}  // namespace sectavel
