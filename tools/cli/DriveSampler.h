#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/ReplayRunner.h"
#include "tools/report/DriveData.h"

namespace sectavel {

// Samples the window and the monitor at each monitor pass of a replay and follows the monitored
// sections, for the drive report and the GPX track.
class DriveSampler : public ReplayObserver {
public:
    void attach(const TForm1& form) override;
    void tick(std::int64_t t, double now, const TForm1& form) override;
    void gantry(std::int64_t t, double now, const TForm1& form, bool start) override;
    void stretchClosing(std::int64_t t, const TForm1& form) override;
    void block(std::int64_t t, const ReplayItem& item) override;
    void record(std::int64_t t, const std::string& key, const std::string& value) override;
    void finished(std::int64_t t, double now, const TForm1& form) override;

    const DriveData& drive() const { return drive_; }

private:
    void open(std::int64_t t, double now, const TForm1& form, bool atGantry);
    void close(std::int64_t t, double now, bool atGantry);
    void closeWhereLastSeen(std::size_t passesAgo);
    void takeTotals(const TForm1& form);

    DriveData drive_;
    // The window as an end gantry found it, before the monitor was reset in the same pass.
    std::optional<DriveSample> beforeReset_;
    bool open_ = false;
    double openStartTime_ = 0.0;  // the monitor's StartTime of the open section (0 until known)
    double lastLatitude_ = 0.0, lastLongitude_ = 0.0;  // the car's last usable position
    // A section runs from the start gantry's line to the end gantry's: the monitor times it from
    // the crossings, after the gantries were found ahead.
    const TForm1* form_ = nullptr;
    bool awaitingStartLine_ = false;  // a start gantry was found; its line not yet crossed
    bool awaitingEndLine_ = false;    // an end gantry was found; the section ends at its line
    bool awaitingChainedLine_ = false;  // a start gantry was found during a section: it ends at its line
    std::optional<std::size_t> recordFor_;  // the section closed on a line, whose record follows
};

// A local date-time (day count) as seconds since 1970-01-01 00:00 UTC, by the time zone of the
// process (TZ).
double localToUtcSeconds(double dayCount);

}  // namespace sectavel
