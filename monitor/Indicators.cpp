#include "monitor/Indicators.h"

#include <cmath>

#include "common/AboveLimit.h"
#include "monitor/SpeedLimit.h"

namespace sectavel {

void Indicators::setPicture(const std::string& picture, const std::string& remembered) {
    el_.Image1.load(picture);
    st_.StatusPictureName = remembered;
}

void Indicators::showPicture(const std::string& name) {
    if (st_.StatusPictureName == name) return;
    setPicture(name, name);
}

void Indicators::loadPicture(const std::string& name) {
    setPicture(name, name);
}

void Indicators::blinkSignalBar() {
    el_.signal.setPosition(10);
    platform_.events.processEvents();
    platform_.clock.sleepMs(50);
    el_.signal.setPosition(0);
}

void Indicators::showSignalBar() {
    if (std::fabs(st_.Fix.speed) > kMoving)
        el_.signal.setPosition(st_.Fix.signal);
    else
        el_.signal.setPosition(roundHalfUp(st_.Fix.signal * 0.8));  // standing still: four fifths
}

void Indicators::showStale() {
    if (st_.StaleTicks < kStaleLimit) {
        el_.Label1.setColor(kWhite);
        return;
    }
    el_.Label1.setColor(kGrey);
    el_.sugg2km.setText("");
    el_.sugg2min.setText("");
    if (!host_.autoSearchOn()) showPicture(kPicLedGrey);
}

void Indicators::showNoFix() {
    if (host_.autoSearchOn() && !st_.MonitoringActive)
        showPicture(kPicRadarGrey);
    else
        showPicture(kPicLedGrey);
    st_.StaleTicks = kStaleLimit;
    el_.Label1.setColor(kGrey);
}

void Indicators::updateSpeedLed() {
    if (!(st_.MonitoringActive && st_.Tracking && st_.StaleTicks < kStaleLimit)) return;
    // Label1 only ever holds an average the cycle wrote ("0" right after validation or a start
    // gantry); anything else counts as no average.
    const LimitStanding standing = averageAgainstLimit(el_.Label1.text(), host_.speedLimitText());
    if (standing == LimitStanding::NoAverage) return;
    if (standing == LimitStanding::NoLimit) readSpeedLimit(host_.speedLimitText(), host_.englishOn());  // throws
    if (standing == LimitStanding::Above) {
        if (st_.StatusPictureName == kPicLedRed) return;
        showPicture(kPicLedRed);
        if (host_.alarmOn() && st_.AlarmCount < 2) {
            platform_.sound.play(platform_.soundFile("alarm.wav"));
            ++st_.AlarmCount;
        }
    } else if (st_.StatusPictureName != kPicLedGreen) {
        showPicture(kPicLedGreen);
        st_.AlarmCount = 0;
    }
}

void Indicators::animateRadar() {
    if (!(host_.autoSearchOn() && !st_.MonitoringActive)) return;
    setPicture(kPicRadarFramePrefix + std::to_string(st_.RadarFrame), {});
    st_.RadarFrame = st_.RadarFrame < 9 ? st_.RadarFrame + 1 : 1;
}

}  // namespace sectavel
