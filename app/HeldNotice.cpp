/*
 * Keeps the lost flag, the held text and the language apart; each setter stores its part and
 * leaves it to show() to work out what appears.
 */
#include "app/HeldNotice.h"

namespace sectavel {

void HeldNotice::setReceiverLost(bool lost) {
    lost_ = lost;
    show(english_);
}

void HeldNotice::hold(const std::string& english, const std::string& italian, Rgb colour) {
    held_ = Held{english, italian, colour};
    show(english_);
}

void HeldNotice::release() {
    held_.reset();
    show(english_);
}

void HeldNotice::show(bool english) {
    english_ = english;
    std::string text;
    Rgb colour = kBlack;
    // The held text stays stored meanwhile and reappears once lost_ is cleared.
    if (lost_) {
        text = texts::kGpsSignalLost.pick(english);
    } else if (held_) {
        text = english ? held_->english : held_->italian;
        colour = held_->colour;
    }
    text_.setText(text);
    text_.setColor(colour);
    panel_.setVisible(!text.empty());
    // Showing the same text again tells the listener nothing.
    if (text != shown_) {
        shown_ = text;
        if (onNotice) onNotice(text);
    }
}

}  // namespace sectavel
