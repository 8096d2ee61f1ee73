#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/Dialogs.h"
#include "platform/SoundPlayer.h"
#include "tools/cli/EventWriter.h"
#include "tools/cli/ReplayScript.h"

// What the headless program shares between its two faces (replay and live): the events written
// for what the window would show, the timers' schedule, the commands and the section table.

namespace sectavel {

// Milliseconds since the run began, as the run measures them.
using RunTime = std::function<std::int64_t()>;

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// A file path as the events give it: relative to the program folder, "/" separators.
std::string relativeTo(const std::filesystem::path& folder, const std::filesystem::path& file);

// Writes a "sound" event for every sound, then plays it on the given player (if any).
class EventSoundPlayer : public SoundPlayer {
public:
    EventSoundPlayer(RunTime time, EventWriter& writer, std::filesystem::path folder, SoundPlayer* player = nullptr)
        : time_(std::move(time)), writer_(writer), folder_(std::move(folder)), player_(player) {}
    void play(const std::filesystem::path& file) override;

private:
    RunTime time_;
    EventWriter& writer_;
    std::filesystem::path folder_;
    SoundPlayer* player_;
};

// Message boxes answered at once — OK, and Yes to a question (Clear Log) — with a "message" event;
// errors and opened pages become "error" and "open" events.
class EventDialogs : public Dialogs {
public:
    EventDialogs(RunTime time, EventWriter& writer, std::filesystem::path folder)
        : time_(std::move(time)), writer_(writer), folder_(std::move(folder)) {}
    Answer message(const std::string& caption, const std::string& text, Buttons buttons) override;
    void reportError(const std::string& text) override;
    void openPage(const std::filesystem::path& page) override;

private:
    RunTime time_;
    EventWriter& writer_;
    std::filesystem::path folder_;
};

// A timer element's schedule: due one interval after it was enabled, then every interval.
class TimerSchedule : public ElementObserver {
public:
    TimerSchedule(Timer& timer, RunTime time);
    ~TimerSchedule() override;
    TimerSchedule(const TimerSchedule&) = delete;
    TimerSchedule& operator=(const TimerSchedule&) = delete;

    void elementChanged(const Element&) override;
    std::int64_t due() const { return due_; }
    // The timer fires now: its next event is one interval later (unless its handler changes it).
    void fired();

private:
    Timer& timer_;
    RunTime time_;
    std::int64_t due_ = kNever;
    bool wasEnabled_ = false;
    unsigned interval_ = 0;
};

// Follows the monitored sections for the closing table: whether the average at the section's end
// was above the limit (what the gantries measure), and how long the average shown was above it.
// A section is one stretch of the journal: from a start gantry (or START) to an end gantry, STOP,
// the end, or the next start gantry, which closes it (stretchClosing) and begins the next; one
// over which no distance was measured is left out.
class SectionLog {
public:
    // now: the local date-time shown in the table; tickMs: the monotonic tick that times the
    // spells above the limit, so that a clock change does not lengthen them.
    void observe(const TForm1& form, double now, std::uint64_t tickMs);
    // The stretch on show is closing (TForm1::onStretchClosing), its record about to be written:
    // an open section ends here with the stretch's figures, at the end gantry's line where the
    // stretch ends there; the next observe opens the next one.
    void stretchClosing(const TForm1& form, double now, std::uint64_t tickMs);
    const std::vector<SectionRow>& rows() const { return rows_; }

private:
    void takeTotals(const TForm1& form, std::uint64_t tickMs);
    void close(double now, std::uint64_t tickMs);
    void endTimeAbove(std::uint64_t tickMs);

    std::vector<SectionRow> rows_;
    bool open_ = false;
    std::optional<std::uint64_t> aboveSince_;  // tick since which the average shown is above the limit
};

// The window's state after a monitor pass, as a "tick" event shows it.
TickEvent tickOf(const TForm1& form);

// Gives a user command to the window as its button or menu item would.
void runCommand(TForm1& form, ReplayCommand command, const std::string& argument);

// The element a user gives the command through: its menu item, button or box.
const Element& commandElement(const TForm1& form, ReplayCommand command);

// Whether a user could give the command now: a hidden or disabled menu item cannot be chosen, a
// hidden box cannot be typed into.
bool commandAvailable(const TForm1& form, ReplayCommand command);

// Writes the "command" event and runs the command; one the user could not give now is written
// as ignored and does nothing.
void giveCommand(TForm1& form, EventWriter& writer, std::int64_t t, ReplayCommand command,
                 const std::string& argument);

// The window's banners and journey records as events.
void writeWindowEvents(TForm1& form, const RunTime& time, EventWriter& writer);

}  // namespace sectavel
