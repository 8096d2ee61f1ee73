#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AlertBanner.h"
#include "app/HeldNotice.h"
#include "app/JournalQueue.h"
#include "app/WindowGeometry.h"
#include "app/about/AboutWindow.h"
#include "elements/WindowElements.h"
#include "gantries/GantryList.h"
#include "gantries/SectionEndWatch.h"
#include "journal/JournalArchive.h"
#include "journal/JourneyRecord.h"
#include "input/ReceiverSlot.h"
#include "monitor/MonitorCycle.h"
#include "monitor/MonitorState.h"
#include "platform/Devices.h"
#include "platform/Platform.h"
#include "power/KeepAlive.h"

namespace sectavel {

inline constexpr const char* kMainCaption = "Sectavel 1.7";

// The main window as a model: its named elements (which hold the user's settings while the
// program runs), the monitor state, the gantry list and the handlers of the window's events and
// commands. The Qt view binds real widgets to the elements; tests and the headless replay drive
// the handlers directly. Handlers are spread over files by concern: MainWindow.cpp (start-up,
// shutdown, options), SourceControl.cpp, SectionEvents.cpp, JournalCommands.cpp, Commands.cpp.
class TForm1 : public MonitorHost {
    // A window built without a share holds its own (the replay, whose receiver is a stand-in).
    // Declared first: the references below are bound to it.
    std::unique_ptr<ReceiverShare> ownShare_;

public:
    // The receiver slot and GpsRunning are those of `share`, which the receiver thread is given
    // too, and which must outlive the window.
    TForm1(Platform& platform, Devices& devices, ReceiverShare& share);
    TForm1(Platform& platform, Devices& devices);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // --- elements, by their names on the window ---
    Label Label3{"Label3"};                       // title of the average speed
    Label Label1{"Label1", "", kWhite};           // average speed
    Label Label11{"Label11"};                     // caption of the current speed
    Label attvel{"attvel"};                       // current speed
    Label Label7{"Label7"};                       // caption of the distance to the next gantry
    Label sugg2min{"sugg2min"};                   // distance to the next gantry
    Label Label8{"Label8"};                       // caption of the suggested speed
    Label sugg2km{"sugg2km"};                     // suggested speed
    Label Label6{"Label6", "auto"};               // caption of the blue LED
    Picture Image2{"Image2"};                     // blue LED: lit while automatic search is on
    Picture Image1{"Image1"};                     // status picture
    Label Label2{"Label2", "Port"};               // caption of the COM-port box
    EditBox comport{"comport"};                   // COM port number
    Picture Image3{"Image3"};                     // the speed-limit sign
    EditBox maxspeed{"maxspeed"};                 // speed limit
    ProgressBar signal{"signal", 0, 50};          // signal quality
    Panel alert{"alert", 3, AlertBanner::kParkedTop, 143, 70};  // the sliding banner
    Label Label5{"Label5"};                       // banner text
    Panel notice{"notice", 3, 70, 119, 60};       // the held notice, over the advice boxes
    Label noticeText{"noticeText"};               // its text
    Picture start_bt{"start_bt"};
    Picture stop_bt{"stop_bt"};
    Label Label9{"Label9"};                       // caption of the exit button
    Picture close_bt{"close_bt"};
    Label Label10{"Label10"};                     // caption of the save-position button
    Picture savepos_bt{"savepos_bt"};
    Timer Timer1{"Timer1", 1000};                 // monitor tick
    Timer Timer2{"Timer2", 1000};                 // power keep-alive tick
    // Menu "Menu"
    MenuItem MenuItem3{"MenuItem3", "Auto Search"};
    MenuItem MenuItem6{"MenuItem6", "About"};
    MenuItem MenuItem5{"MenuItem5", "Save position"};
    MenuItem MenuItem2{"MenuItem2", "Esci"};
    // Menu "Log"
    MenuItem MenuItem10{"MenuItem10", "Show Logs"};
    MenuItem MenuItem11{"MenuItem11", "Clear Log"};
    MenuItem MenuItem8{"MenuItem8", "Record Log"};
    MenuItem MenuItem12{"MenuItem12", "Stop Record Log"};
    // Menu "options"
    MenuItem MenuItem14{"MenuItem14", "Kmh-Mph"};
    MenuItem MenuItem18{"MenuItem18", "Alarm on/off"};
    MenuItem MenuItem15{"MenuItem15", "Set ComPort"};
    MenuItem MenuItem17{"MenuItem17", "English-Italian"};

    // Every element, for a view to bind.
    std::vector<Element*> elements();

    // --- state the window holds for the rest of the program ---
    MonitorState state;
    GantryList gantries;
    ReceiverSlot& receiver;                // the receiver's newest block
    std::atomic<bool>& GpsRunning;         // read by the receiver thread
    bool GpsLibraryLoaded = false;
    bool CommandBusy = false;
    TForm2 Form2;                          // the About window

    // Told of every journey record written (the replay and the tests listen).
    std::function<void(const std::string& key, const std::string& value)> onRecord;
    // Told when the stretch on show is about to close, with its final figures still in the state
    // and on show: a start gantry after a start, an end gantry's line, STOP, exit (the replay's
    // and live's table of monitored sections close their row here, as the journal does).
    std::function<void()> onStretchClosing;
    // How large the journal lets settings.ini grow before its oldest records move to logs/.
    JournalBound journalBound;

    // --- start-up and shutdown ---
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormDeactivate();
    // True once the user has asked to leave; the event loop then ends and FormDestroy runs.
    bool terminated() const { return terminated_; }

    // --- timers ---
    void Timer1Timer();
    void Timer2Timer();

    // --- buttons ---
    void start_btClick();
    void stop_btClick();
    void close_btClick();
    void savepos_btClick();
    // The pressed look of the four picture buttons: the "_d" picture while the stylus is down on
    // the button, the plain one when it comes up. The exit and save-position buttons are redrawn
    // at once (pending events processed).
    void buttonDown(Picture& button) { showButton(button, true); }
    void buttonUp(Picture& button) { showButton(button, false); }
    // A picture button clicked (let go over it) runs its command; another picture runs nothing.
    void clickButton(Picture& button);

    // --- menu items: choose one as the user does (items that flip themselves do so first) ---
    void chooseMenuItem(MenuItem& item);

    // --- the window's operations used by the commands and the monitor ---
    void ApplyTexts();
    void SelectSourceMode();
    void StartSource();
    void StopSource();
    void AbortStart();
    // The record of the stretch in progress (when the monitor shows one) joins the journal's
    // queue, and the queue is saved (records that cannot be written wait there for the next
    // record, section event, STOP or exit).
    void writeJourneyRecord(StretchEnd end = StretchEnd::Closed);
    // Writes the record of the stretch in progress when recording is on and there is one. A
    // journal that cannot be written is reported, and the sequence that asked goes on: STOP still
    // closes the port, a section still ends.
    void closeStretch(StretchEnd end = StretchEnd::Closed);
    // A new stretch counts from the anchor, the last accumulated position: distance and time both.
    void restartStretch();
    void mostraalert(const std::string& text) { banner_.mostraalert(text); }
    // A tap on the held notice dismisses the section's result or the journey summary (a lost
    // receiver stays told).
    void noticeTapped() { notice_.release(); }
    void receiverLost(bool lost) override;
    void enterSection() override;
    void leaveSection() override;
    std::optional<GantryLine> matchedGantryLine() override;
    void sectionEndAhead() override;
    void sectionEndPassed() override;
    void sectionStartAhead() override;
    void sectionStartPassed() override;
    void sectionNotTimed(bool wasStart) override;
    bool sectionEndOutOfReach() override;

    // --- what the monitor reads of the window ---
    bool mphOn() const override { return MenuItem14.checked(); }
    bool englishOn() const override { return MenuItem17.checked(); }
    bool autoSearchOn() const override { return Image2.visible(); }
    bool alarmOn() const override { return MenuItem18.checked(); }
    bool recordingOn() const { return MenuItem12.visible(); }
    std::string speedLimitText() const override { return maxspeed.text(); }
    // The driver's own limit: the sign's text, or while a section shows its own limit there, the
    // text the sign held before it (what the settings keep).
    std::string driversLimitText() const { return sectionLimit_ ? sectionLimit_->driversText : maxspeed.text(); }
    // True while the sign shows the limit of the section being driven (a row's fifth field).
    bool sectionLimitShown() const { return sectionLimit_.has_value(); }
    ReceiverBlock newestBlock() override { return receiver.numberedSnapshot(); }
    std::optional<GpsReading> gpsReading() override;
    PassageResult findPassedGantry() override;
    double distanceToNextGantry() override;
    std::string startFields(double startTime, double anchorLat, double anchorLon) override;

    // The view tells where the main window stands, so that About is laid over it.
    void setWindowGeometry(const WindowGeometry* geometry) { geometry_ = geometry; }

    // Reads the user's rows from settings.ini again (after an update of the gantry rows), so that
    // the next pass searches them. The gantry being passed, or whose line is awaited, stays the
    // one matched: found again in the new list by its row, else kept at the list's end for this run.
    void reloadGantryRows();

    MonitorCycle& monitor() { return monitor_; }
    AlertBanner& banner() { return banner_; }
    HeldNotice& heldNotice() { return notice_; }
    Platform& platform() { return platform_; }
    std::filesystem::path settingsPath() const { return platform_.programFolder / "settings.ini"; }
    std::filesystem::path soundPath(const char* file) const { return platform_.soundFile(file); }

    // Runs a handler as the window's event loop does: an error that ends it is reported to the
    // user instead of ending the program. A speed limit that is not a whole number is reported
    // once until the text of the box changes.
    void runHandler(const std::function<void()>& handler);

private:
    // Menu commands.
    void MenuItem3Click();   // Auto Search
    void MenuItem6Click();   // About
    void MenuItem2Click();   // Esci
    // True unless a section is being measured and the driver answers No to leaving it.
    bool leavingAgreed();
    void MenuItem10Click();  // Show Logs
    void MenuItem11Click();  // Clear Log
    void MenuItem8Click();   // Record Log
    void MenuItem12Click();  // Stop Record Log
    void MenuItem14Click();  // Kmh-Mph (the item has flipped its check mark already)
    void MenuItem17Click();  // English-Italian (likewise)
    void MenuItem18Click();  // Alarm on/off (likewise)
    void MenuItem15Click();  // Set ComPort (flips the item itself)
    void SavePosition();
    void showButton(Picture& button, bool pressed);

    void readSettings();
    void saveSettingsAtExit();
    // A section whose start row carries its own limit puts that limit on the sign (in the unit
    // shown) while it runs, so that the light, the alarm, the advice and the records all use it;
    // a limit the driver types meanwhile stands instead. When the section ends (its end gantry,
    // the next start gantry, STOP, a restart, Auto Search switched on) the driver's own text
    // comes back.
    void showSectionLimit(int kmh);
    const GantryRecord* matchedRecord() const;  // the row the gantry search matched last, if any
    int matchedRowLimit() const;                // its own limit in km/h, 0 for none
    void restoreDriversLimit();
    void queueJourneyRecord(StretchEnd end = StretchEnd::Closed);
    void saveJournalAtExit();
    bool recordConditionHolds() const;
    void resetMonitor();
    // Empties the average, the current speed, both advice texts and the signal bar: what START
    // (also after an end gantry), STOP and an undone START clear alike.
    void clearDisplay();
    bool closeSource();  // false when the GPS service refused to close; closes the recording with it
    // Tells the user, on the banner, of a trouble that stopped the drive's recording (once: the
    // recording stays stopped until the next START). Waits while another banner shows.
    void reportRecordingTrouble();
    // Tells the driver, on the banner, the rate at which the receiver was found when it is not
    // 9600 (the rate the port was always opened at). Waits while another banner shows.
    void reportLineSpeed();
    // A port this user may not open: what the system said and how to be let in, in a box and on
    // the terminal, after the banner that reports the failed open.
    void tellPortDenied(const PortAccessDenied& denied, bool english);

    // `share` when one is given, else `own`.
    TForm1(Platform& platform, Devices& devices, ReceiverShare* share, std::unique_ptr<ReceiverShare> own);

    Platform& platform_;
    Devices& devices_;
    MonitorCycle monitor_;
    AlertBanner banner_;
    HeldNotice notice_;
    // The figures of the stretch closed last, as shown when it closed: for the held result.
    struct ClosedStretch {
        std::string average, limit;
        bool leftBeforeEnd = false;
    };
    ClosedStretch closed_;
    // Holds the result of the stretch closed last on the notice (nothing without an average).
    void holdSectionResult();
    KeepAlive keepAlive_;
    const WindowGeometry* geometry_ = nullptr;
    bool terminated_ = false;
    struct SectionLimit {
        int kmh = 0;                    // the section's limit, from its start row
        std::string driversText;        // the sign's text before the section
        std::uint64_t shownRevision = 0;  // the sign's revision with the section's limit on it
    };
    std::optional<SectionLimit> sectionLimit_;
    // The end gantries the section being driven may end at (none outside a section).
    SectionEndWatch sectionEnd_;
    // Follows the end gantries of the section that starts at the gantry matched last.
    void watchSectionEnd();
    std::uint64_t reportedLimitRevision_ = 0;
    bool limitErrorReported_ = false;
    JournalQueue journal_;
    bool settingsToldUnreadable_ = false;  // settings.ini could not be read at start, and the user was told
};

}  // namespace sectavel
