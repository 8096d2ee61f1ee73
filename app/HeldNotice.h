#pragma once

#include <functional>
#include <optional>
#include <string>

#include "elements/WindowElements.h"
#include "app/Texts.h"

namespace sectavel {

// The colours of a section's verdict on the notice: within the limit, above it.
inline constexpr Rgb kResultWithin{0, 100, 0};
inline constexpr Rgb kResultAbove{180, 0, 0};

// The notice that stays over the advice boxes, where the sliding banner only passes: what the
// driver must still see a while later. Three things may be held; the most urgent one shows:
//  1. the receiver lost: from the moment the receiver falls silent until it talks again (or the
//     source is stopped); nothing dismisses it;
//  2. the result of the section just ended, until the next gantry or START, or a tap;
//  3. STOP's journey summary, until a tap or the next START.
// A result or a summary replaces the one held before. Texts are held in both languages, so that
// a change of language shows at once.
class HeldNotice {
public:
    HeldNotice(Panel& panel, Label& text) : panel_(panel), text_(text) {}

    // Told of each text shown, and "" when the notice goes (the replay and live listen).
    std::function<void(const std::string& text)> onNotice;

    void setReceiverLost(bool lost);
    bool receiverLost() const { return lost_; }
    // The result of a section, or the summary of a journey, in the colour of its verdict.
    void hold(const std::string& english, const std::string& italian, Rgb colour = kBlack);
    // The result or summary goes; a lost receiver stays told.
    void release();
    bool holding() const { return held_.has_value(); }
    // Shows the texts in the language chosen.
    void show(bool english);

private:
    struct Held {
        std::string english, italian;
        Rgb colour;
    };
    Panel& panel_;
    Label& text_;
    bool lost_ = false;
    std::optional<Held> held_;
    bool english_ = true;
    std::string shown_;  // the text told last ("" while hidden)
};

}  // namespace sectavel
