#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SoundPlayer.h"

namespace sectavel::testing {

// Records every path it is asked to play.
class RecordingSoundPlayer : public SoundPlayer {
public:
    void play(const std::filesystem::path& file) override { played.push_back(file); }
    std::vector<std::filesystem::path> played;
};

// Counts calls and runs an optional hook (a test may run due timers there).
class CountingEventPump : public EventPump {
public:
    void processEvents() override {
        ++calls;
        if (hook) hook();
    }
    int calls = 0;
    std::function<void()> hook;
};

// Scripted answers to message boxes; records messages and error reports.
class FakeDialogs : public Dialogs {
public:
    struct Shown {
        std::string caption, text;
        Buttons buttons;
    };
    Answer message(const std::string& caption, const std::string& text, Buttons buttons) override;
    void reportError(const std::string& text) override { errors.push_back(text); }
    void note(const std::string& text) override { notes.push_back(text); }
    void openPage(const std::filesystem::path& page) override { opened.push_back(page); }

    std::deque<Answer> answers;  // taken in order for Yes/No boxes; Yes when empty
    std::vector<Shown> shown;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    std::vector<std::filesystem::path> opened;
};

}  // namespace sectavel::testing
