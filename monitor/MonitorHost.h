#pragma once

#include <optional>
#include <string>

#include "elements/WindowElements.h"
#include "common/GpsFix.h"
#include "common/PassageResult.h"
#include "geo/GantryLine.h"
#include "input/ReceiverSlot.h"

namespace sectavel {

// What the monitor needs of the window that owns it: the settings held by window elements, the
// fix intake, the gantry searches and the section events.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    virtual bool mphOn() const = 0;         // check mark of "Kmh-Mph"
    virtual bool englishOn() const = 0;     // check mark of "English-Italian"
    virtual bool autoSearchOn() const = 0;  // the blue LED is lit
    virtual bool alarmOn() const = 0;       // check mark of "Alarm on/off"
    virtual std::string speedLimitText() const = 0;

    virtual ReceiverBlock newestBlock() = 0;          // receiver's newest block and its number
    virtual std::optional<GpsReading> gpsReading() = 0;  // GPS service poll; nothing on failure

    virtual PassageResult findPassedGantry() = 0;
    virtual double distanceToNextGantry() = 0;
    virtual void enterSection() = 0;
    virtual void leaveSection() = 0;
    // The line of the gantry matched last; none when its row cannot be read.
    virtual std::optional<GantryLine> matchedGantryLine() = 0;
    // An end gantry found ahead: its sound and banner now; the record and the reset follow at
    // its line (sectionEndPassed).
    virtual void sectionEndAhead() = 0;
    virtual void sectionEndPassed() = 0;
    // A start gantry found ahead while a stretch runs: its sound and banner now; at its line
    // (sectionStartPassed) the earlier stretch is recorded and the next one begins.
    virtual void sectionStartAhead() = 0;
    virtual void sectionStartPassed() = 0;
    // The gantry awaited does not time this car: it crossed the line off the gantry's
    // carriageway (a road beside it) or left before reaching it. After a start gantry no section
    // runs (`wasStart`); a section that was to close there is kept as left before its end gantry.
    virtual void sectionNotTimed(bool wasStart) = 0;
    // Whether the car, in a section, has moved away from every end gantry it may end at.
    virtual bool sectionEndOutOfReach() = 0;

    // The serial receiver has fallen silent for kSilentReceiverMs (a pulled cable, a dead
    // receiver), or talks again after that: told once at each change while the source runs.
    virtual void receiverLost(bool lost) = 0;

    // Start fields of the journey record opened at the first anchor.
    virtual std::string startFields(double startTime, double anchorLat, double anchorLon) = 0;
};

// The elements the monitor writes.
struct MonitorElements {
    Label& Label1;
    Label& attvel;
    Label& sugg2km;
    Label& sugg2min;
    Picture& Image1;
    ProgressBar& signal;
};

}  // namespace sectavel
