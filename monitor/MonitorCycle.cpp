#include "monitor/MonitorCycle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "geo/Geodesic.h"
#include "input/Hdop.h"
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

// The most by which a chord may differ from the fix speeds' distance over the same span before
// it counts as position noise, in km, for a fix of the given quality.
double noiseBoundKm(std::int32_t signal) { return kNoiseSpreads * typicalHdop(signal) * kUereMetres / 1000.0; }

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
        host_.fixFromDriver(st_.Fix);
    } else {
        const ReceiverBlock block = host_.newestBlock();
        silent = receiverSilent(block.serial);
        st_.Fix = silent ? GpsFix{} : fixFromNmea(block.text, host_.mphOn());
    }

    if (st_.Tracking) {
        el_.attvel.setText(std::to_string(roundHalfUp(st_.Fix.speed)));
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
    if (!st_.Tracking || (fix.latitude == st_.AnchorLat && fix.longitude == st_.AnchorLon)) return true;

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
    st_.SpanSpeedKm += (st_.LastAcceptedKmh + kmh) / 2.0 * secondsBetween(st_.LastAcceptedTick, tick) / 3600.0;
    if (tick - st_.LastAcceptedTick > kFixGapMs) st_.SpanHasGap = true;
    st_.LastAcceptedKmh = kmh;
    st_.LastAcceptedTick = tick;

    // Across a gap the chord is the shortest way the car can have gone; the speeds tell the rest
    // (on a straight the two agree). Between close fixes a chord that the receiver's precision
    // cannot explain is noise: every such error lengthens the distance, so the speeds' distance
    // stands in for it.
    if (st_.SampleCount > kStride) {
        double step = d;
        if (st_.SpanHasGap)
            step = std::max(d, st_.SpanSpeedKm);
        else if (std::fabs(d - st_.SpanSpeedKm) > noiseBoundKm(fix.signal))
            step = st_.SpanSpeedKm;
        accumulationStep(step);
    }

    st_.StaleTicks = 0;
    if (host_.autoSearchOn()) {
        const PassageResult passage = host_.findPassedGantry();
        if (passage == kStartGantry)
            host_.enterSection();
        else if (passage == kEndGantry)
            host_.leaveSection();
    }
    return true;
}

void MonitorCycle::accumulationStep(double distanceKm) {
    st_.TotalDistance += distanceKm;
    st_.AnchorLat = st_.Fix.latitude;
    st_.AnchorLon = st_.Fix.longitude;
    markSample();
    startSpan();

    const double seconds = secondsBetween(st_.StartTick, st_.LastSampleTick);
    if (seconds <= 0.0 || st_.TotalDistance <= kShortestStep) return;  // the next sample accumulates again

    std::int64_t average = roundHalfUp(st_.TotalDistance / seconds * 3600.0);
    if (host_.mphOn()) average = roundHalfUp(static_cast<double>(average) * kMphFactor);
    if (std::llabs(average) < static_cast<std::int64_t>(kCeiling)) {
        el_.Label1.setText(std::to_string(average));
        showAdvice(average, seconds);
    }
    st_.SampleCount = 0;
}

bool MonitorCycle::receiverSilent(std::uint64_t serial) {
    const std::uint64_t tick = platform_.clock.tickMs();
    if (serial != st_.LastBlockSerial) {
        st_.LastBlockSerial = serial;
        st_.LastBlockTick = tick;
        return false;
    }
    return tick - st_.LastBlockTick >= kSilentReceiverMs;
}

double MonitorCycle::fixSpeedKmh() const {
    const double speed = std::fabs(st_.Fix.speed);
    return host_.mphOn() ? speed / kMphFactor : speed;
}

void MonitorCycle::startSpan() {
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
