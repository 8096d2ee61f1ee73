#pragma once

#include <string>

#include "monitor/MonitorHost.h"
#include "monitor/MonitorState.h"
#include "platform/Platform.h"

namespace sectavel {

inline constexpr const char* kPicSplash = "splash";
inline constexpr const char* kPicLedGreen = "ledVerde";
inline constexpr const char* kPicLedRed = "ledRosso";
inline constexpr const char* kPicLedGrey = "ledGrigio";
inline constexpr const char* kPicRadarGrey = "radar_88_88_grey";
inline constexpr const char* kPicRadarFramePrefix = "radar_88_88 ";

// The wordless state of the monitor: status picture, colour of the average digits, signal bar,
// and the over-speed alarm (at most twice until the light is green again).
class Indicators {
public:
    Indicators(MonitorState& state, MonitorElements elements, MonitorHost& host, Platform& platform)
        : st_(state), el_(elements), host_(host), platform_(platform) {}

    // Loads name into Image1 unless it is shown already.
    void showPicture(const std::string& name);
    // Loads name into Image1 even when it is shown already (the splash after STOP, say).
    void loadPicture(const std::string& name);
    void blinkSignalBar();
    void showSignalBar();
    void showStale();
    void showNoFix();
    void updateSpeedLed();
    void animateRadar();

private:
    // The one place where Image1 and StatusPictureName change: together. A radar frame is
    // remembered as no name at all, so that any later LED or grey picture loads again.
    void setPicture(const std::string& picture, const std::string& remembered);

    MonitorState& st_;
    MonitorElements el_;
    MonitorHost& host_;
    Platform& platform_;
};

}  // namespace sectavel
