#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/GpsFix.h"
#include "common/Rounding.h"
#include "geo/GantryLine.h"

namespace sectavel {

// The gantry line a pass awaits: a start gantry found with no stretch running (the stretch
// restarts at its line), an end gantry (the stretch closes at its line), or a start gantry found
// while a stretch runs, as where one section's end gantry is the next one's start (the earlier
// stretch closes at its line and the next one starts there).
enum class AwaitedGantry { None, Start, End, ChainedStart };

// Everything the monitor carries from one pass to the next. One instance, owned by the main
// window, created zeroed. Date-times are local day counts, kept for what is shown and written;
// every elapsed time comes from the matching readings of the monotonic tick, so a clock change or
// a step of the system time never moves an average. Distances are kilometres.
struct MonitorState {
    GpsFix Fix;                  // the newest fix
    bool Tracking = false;       // the stream of fixes has been validated; averaging runs
    bool MonitoringActive = false;  // a monitored section is in progress
    double ProbeLat = 0.0, ProbeLon = 0.0;    // previous sample while acquiring
    double AnchorLat = 0.0, AnchorLon = 0.0;  // last accumulated position
    double StartTime = 0.0;       // when averaging began (first anchor or the last start gantry)
    double LastSampleTime = 0.0;  // when the probe or the anchor last moved
    std::uint64_t StartTick = 0;       // monotonic ms at StartTime
    std::uint64_t LastSampleTick = 0;  // monotonic ms at LastSampleTime
    double TotalDistance = 0.0;   // km since averaging began, also in mph mode
    int SampleCount = 0;          // moving samples since the last accumulation step
    int NoFixCount = 0;           // consecutive passes without a usable fix, held at 4
    int StaleTicks = 0;           // passes since the last accepted sample, held at 10
    bool UseGpsDriver = false;    // fixes come from the GPS service, else from the NMEA receiver
    std::string PendingRecord;    // start fields of the journey record in progress
    std::string StatusPictureName;  // picture now shown in Image1; empty while the radar turns
    int RadarFrame = 0;           // next radar frame, 1..9
    int AlarmCount = 0;           // alarm sounds since the light was last green
    int LastMatchedGantry = 0;    // row of the gantry matched last, -1 for none
    bool PassingLastGantry = false;  // still within reach of that gantry: its rows keep quiet
    // Across a gap in usable fixes the straight line from the anchor cuts every bend: the fix
    // speeds tell how far the car went. Kept from the anchor on, over the accepted samples.
    double SpanSpeedKm = 0.0;             // km the fix speeds say were driven since the anchor
    bool SpanHasGap = false;              // the span since the anchor crosses a gap in usable fixes
    double LastAcceptedKmh = 0.0;         // fix speed of the last accepted sample (or the anchor), km/h
    std::uint64_t LastAcceptedTick = 0;   // monotonic ms of that sample
    double LastAcceptedLat = 0.0, LastAcceptedLon = 0.0;  // and its position
    // A gantry times the car where it passes the gantry's line, not where this program first
    // sees it ahead. Between the two the line is awaited: a start restarts the stretch at the
    // crossing, an end closes it there, a start after a start does both.
    AwaitedGantry AwaitedLine = AwaitedGantry::None;
    GantryLine Line;                  // the awaited gantry's line
    std::uint64_t LineSeenTick = 0;   // monotonic ms when that gantry was found
    // Where and when (local time) the stretch ended at a gantry's line, for its record;
    // when EndAtLine is false the record ends at the newest fix and the time of writing.
    bool EndAtLine = false;
    // The stretch being closed was left before its end gantry: it has no verdict.
    bool ClosingLeftBeforeEnd = false;
    double EndLat = 0.0, EndLon = 0.0, EndTime = 0.0;
    // The distance the fix speeds say was driven since START (standing fixes count 0 km/h); only
    // its differences are used.
    double OdometerKm = 0.0;
    // The newest accepted samples, oldest overwritten first: the track around a gantry's line,
    // to judge whether the car crossed it on the gantry's own carriageway.
    std::array<LinePoint, 16> RecentSamples{};
    std::size_t RecentCount = 0, RecentNext = 0;
    // A crossing of the awaited line waits for a few samples past it before it is judged.
    bool CrossingPending = false;
    LineCrossing PendingCrossing;
    double OdometerAtLine = 0.0;  // OdometerKm where the car crossed the line
    int SamplesPastLine = 0;
    // Speed and course of a receiver that leaves them empty, from successive positions.
    double DerivedFromLat = 0.0, DerivedFromLon = 0.0;
    std::uint64_t DerivedFromTick = 0;
    double DerivedKmh = 0.0, DerivedCourse = 0.0;
    std::uint64_t LastBlockSerial = 0;  // number of the receiver's block seen last
    std::uint64_t LastBlockTick = 0;    // monotonic ms when that block was first seen
    bool ReceiverLost = false;          // the receiver is silent: told to the window, speed shown "-"
    bool HeardSinceStart = false;       // a new block has come since the source was opened
};

// A stored position counts as no position when both coordinates round to 0: anything within
// half a degree of 0 N 0 E is taken for the zeros of a missing fix.
inline bool isUnset(double lat, double lon) { return roundHalfUp(lat) == 0 && roundHalfUp(lon) == 0; }

// Constants of the cycle.
inline constexpr int kUsableSignal = 30;
inline constexpr int kLockSignal = 40;
inline constexpr double kAgreement = 40.0;
inline constexpr double kMoving = 2.0;
inline constexpr double kCeiling = 370.0;
inline constexpr double kShortestStep = 0.001;
inline constexpr int kStride = 2;  // accumulate when SampleCount > 2, i.e. every third sample
inline constexpr int kNoFixLimit = 4;
inline constexpr int kStaleLimit = 10;
// Accepted samples further apart than this are on either side of a gap in usable fixes (a
// tunnel): the distance added across it is at least what the fix speeds say was driven.
inline constexpr std::uint64_t kFixGapMs = 5000;
// A gantry's line counts as crossed only within this distance of the gantry, sideways.
inline constexpr double kLineLateralMetres = 200.0;
// The line is no longer awaited once the car moves away from the gantry beyond this distance
// (an exit before it), or once this long has passed since the gantry was found (ten minutes:
// a queue before the gantry still gets timed at its line).
inline constexpr double kLineGiveUpKm = 0.3;
inline constexpr std::uint64_t kLineWaitMs = 600000;
// The serial receiver counts as silent (a pulled cable, a dead receiver) once no new block has
// reached the monitor for this long: the pass then has no fix, the display greys at once, the
// current speed shows kNoSpeedText and the window is told (MonitorHost::receiverLost).
inline constexpr std::uint64_t kSilentReceiverMs = 3000;
// A receiver not heard at all since START may still be being looked for at the usual rates (two
// seconds each): it is told lost only once this long has passed without a block.
inline constexpr std::uint64_t kFirstBlockMs = 15000;
// The current speed while the receiver is silent: no figure, rather than a 0 the car is not doing.
inline constexpr const char* kNoSpeedText = "-";
// A gantry times only the cars on its own carriageway. Its line counts as crossed there when the
// track around it, the accepted samples up to this far before and after the line, lies on
// average within kCarriagewayMetres of the gantry sideways. A receiver's error wanders slowly, so
// the samples of one crossing share most of it: with 10 m of such noise a motorway in 350 m bends
// is still timed, and a service road or a parallel road 30 m away still left out, at 39 crossings
// in 40; with 5 m of noise always. A camera mapped a lane or two beside the road still times its
// own carriageway, and the window is short enough that a motorway bend adds little.
// A receiver that says its fixes are poor (an HDOP of 2 or more, below the best signal; 25 m of
// noise comes with an HDOP near 3.6) cannot tell the carriageways apart: the bound is then three
// times the error its HDOP stands for (about 7 m a unit), so that a section is still timed where
// the car may well be on the gantry's carriageway rather than missed.
inline constexpr double kCarriagewayWindowMetres = 120.0;
inline constexpr double kCarriagewayMetres = 22.0;
inline constexpr double kPreciseHdop = 2.0;
inline constexpr double kCarriagewayMetresPerHdop = 21.0;
inline double carriagewayMetres(double hdop) {
    return hdop < kPreciseHdop ? kCarriagewayMetres : kCarriagewayMetresPerHdop * hdop;
}
// The crossing is judged once this many accepted samples past it have come, or a sample stands
// the window's length past the line.
inline constexpr int kSamplesPastLine = 3;
// A receiver without speed: positions closer in time than this give no new speed.
inline constexpr std::uint64_t kDerivedStandingMs = 2500;

}  // namespace sectavel
