#pragma once

#include <cstdint>
#include <optional>

#include "monitor/Indicators.h"
#include "monitor/MonitorHost.h"
#include "monitor/MonitorState.h"
#include "platform/Platform.h"

namespace sectavel {

// Speed over a segment in the display unit: d km in t seconds, converted to mph when asked.
// Defined for t > 0 and d > 0.001.
std::int64_t segmentSpeed(double distanceKm, double seconds, bool mph);

// The once-a-second pass: takes the newest fix, validates the stream, accumulates the distance
// in steps of three samples, shows the average, drives the indicators and the advice, and
// reports gantry passages to the section events.
//
// A speed-limit text that is not a whole number ends the pass with SpeedLimitError where the
// limit is needed (the indicators or the advice); everything the pass did before stays.
class MonitorCycle {
public:
    MonitorCycle(MonitorState& state, MonitorElements elements, MonitorHost& host, Platform& platform)
        : st_(state), el_(elements), host_(host), platform_(platform), indicators_(state, elements, host, platform) {}

    void monitorTick();

    // Distance and suggested-speed texts after a new average.
    void showAdvice(std::int64_t average, double seconds);

    Indicators& indicators() { return indicators_; }

private:
    bool acquire();                     // step 6; false when the pass ends there
    bool accumulate();                  // step 8; false when the pass ends there
    void accumulationStep(double distanceKm);
    // The distance a step adds for the straight line from the anchor to the newest fix.
    double stepDistance(double chordKm) const;

    // An accepted sample as the gantry line needs it.
    struct Sample {
        LinePoint place;
        double kmh;
    };
    void followLine(const Sample& previous, const Sample& current);
    // A crossing of the awaited line, judged once a few samples past it have come: on the
    // gantry's carriageway the stretch restarts or closes at the line; off it, or where the car
    // left before the line, the gantry does not time it.
    void judgeCrossing();
    bool onGantryCarriageway(const LineCrossing& crossing) const;
    // The fix speeds' distance up to `tick` at `kmh`, and the sample it ends at.
    void addSpeedDistance(double kmh, std::uint64_t tick);
    void standStill();  // a usable fix at walking pace or below, while averaging runs
    void rememberSample(const LinePoint& place);
    // Speed and course from successive positions, where the receiver left them empty.
    void deriveMotion();
    void restartAtLine(const LineCrossing& crossing, std::uint64_t tickAtLine, double beyondKm);
    void closeAtLine(const LineCrossing& crossing, std::uint64_t tickAtLine, double beyondKm);
    double localTimeAt(std::uint64_t tick) const;  // the local date-time at a monotonic tick
    // The average over the total distance and the given seconds, in the display unit; none where
    // no speed can be given (no time, no distance) or it reaches the ceiling.
    std::optional<std::int64_t> averageOver(double seconds) const;
    std::optional<std::int64_t> averageOf(double distanceKm, double seconds) const;
    void markSample();  // LastSampleTime and LastSampleTick are now
    void startSpan();   // the speeds' distance counts afresh from the anchor just set
    double fixSpeedKmh() const;
    // Whether the receiver's block numbered serial has stood unchanged for kSilentReceiverMs.
    bool receiverSilent(std::uint64_t serial);

    MonitorState& st_;
    MonitorElements el_;
    MonitorHost& host_;
    Platform& platform_;
    Indicators indicators_;
};

}  // namespace sectavel
