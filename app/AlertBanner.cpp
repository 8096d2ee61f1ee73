/*
 * Slides a panel down and back inside one blocking call, letting events run at each step; the
 * panel's own position marks a run in progress.
 */
#include "app/AlertBanner.h"

namespace sectavel {

void AlertBanner::mostraalert(const std::string& text) {
    if (alert_.top() != kParkedTop) {
        if (onBanner) onBanner(text, true);
        return;
    }
    if (onBanner) onBanner(text, false);
    alert_.setVisible(true);
    alert_.setTop(kParkedTop);
    text_.setText(text);
    // From -70, 73 steps end at 3; the same count leads back.
    for (int i = 0; i < kSlideSteps; ++i) {
        alert_.setTop(alert_.top() + 1);
        platform_.events.processEvents();
    }
    platform_.clock.sleepMs(kPauseMs);
    for (int i = 0; i < kSlideSteps; ++i) {
        alert_.setTop(alert_.top() - 1);
        platform_.events.processEvents();
    }
    alert_.setVisible(false);
    alert_.setTop(kParkedTop);
}

}  // namespace sectavel
