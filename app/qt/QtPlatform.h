#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QMessageBox;

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/linux/SystemClock.h"

namespace sectavel::qt {

// "Let the window process its pending events" on the window thread. Asked again within one frame
// of the last time, it goes on processing until the frame has passed: a step of an animation that
// moves by processing events (the banner's slide) then takes one frame, whatever the machine.
class QtEventPump : public EventPump {
public:
    // 73 steps of the banner's slide in about half a second.
    static constexpr int kFrameMs = 7;

    void processEvents() override;

private:
    QElapsedTimer sinceLast_;
};

// The real clock; sleeping on the window thread keeps processing the window's events, so the
// window never freezes (a banner's pause, the blink of the signal bar).
class QtClock : public Clock {
public:
    double now() const override { return system_.now(); }
    std::uint64_t tickMs() const override { return system_.tickMs(); }
    void sleepMs(unsigned ms) override;

private:
    SystemClock system_;
};

// Modal message boxes owned by the main window; pages opened in the desktop's browser.
//
// Once the program is ending without anyone to answer (a signal), endWithoutBoxes() closes the
// boxes open at that moment and no box is shown any more: each one's text goes on standard error
// instead, and a box with Yes and No answers No.
class QtDialogs : public Dialogs {
public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    Answer message(const std::string& caption, const std::string& text, Buttons buttons) override;
    void reportError(const std::string& text) override;
    void note(const std::string& text) override;  // on standard error
    void openPage(const std::filesystem::path& page) override;

    void endWithoutBoxes();
    bool boxesEnded() const { return boxesEnded_; }

private:
    // Shows the box and waits for it; an answer of nothing when the box was closed by endWithoutBoxes.
    int show(QMessageBox& box);
    void writeInstead(const std::string& text);

    QPointer<QWidget> owner_;
    bool boxesEnded_ = false;
    std::vector<QPointer<QMessageBox>> open_;  // the boxes waiting for an answer, innermost last
    std::string lastNote_;
};

}  // namespace sectavel::qt
