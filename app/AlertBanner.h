#pragma once

#include <functional>
#include <string>

#include "elements/WindowElements.h"
#include "platform/Platform.h"

namespace sectavel {

// The sliding banner: a light yellow panel that slides down over the top of the window, stays a
// second and slides back. Only a parked banner starts; a text asked for while one runs is dropped.
class AlertBanner {
public:
    static constexpr int kParkedTop = -70;
    static constexpr int kSlideSteps = 73;
    static constexpr unsigned kPauseMs = 1000;

    AlertBanner(Panel& alert, Label& text, Platform& platform) : alert_(alert), text_(text), platform_(platform) {}

    // Called with each text and whether it was dropped (the replay and the tests listen).
    std::function<void(const std::string& text, bool dropped)> onBanner;

    void mostraalert(const std::string& text);

private:
    Panel& alert_;
    Label& text_;
    Platform& platform_;
};

}  // namespace sectavel
