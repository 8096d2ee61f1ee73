#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A recorded drive as the replay saw it: what the window showed after each monitor pass, and the
// monitored sections with the gantries that opened and closed them. The drive report and the GPX
// track are built from this alone.

namespace sectavel {

// The window and the monitor after one monitor pass.
struct DriveSample {
    std::int64_t t = 0;         // ms since the run began
    double time = 0.0;          // local date-time, day count
    double utcSeconds = 0.0;    // the same instant as seconds since 1970-01-01 00:00 UTC
    double latitude = 0.0;      // the newest fix (0, 0 when it carries no position)
    double longitude = 0.0;
    double course = 0.0;        // degrees
    double speed = 0.0;         // the fix's speed in the unit of the pass (mph when `mph`)
    int signal = 0;             // the fix's signal figure, 0..50 (from the HDOP)
    bool usable = false;        // the monitor could use the fix (signal and a position)
    std::string average;        // the average shown (Label1), "" when none
    bool averageStale = false;  // the average was shown grey
    std::string suggested;      // the suggested speed shown (sugg2km)
    std::string nextGantry;     // the distance to the next gantry shown (sugg2min)
    std::string limit;          // the speed-limit box
    bool tracking = false;
    bool monitoring = false;    // a monitored section was in progress
    double totalDistance = 0.0; // km the monitor had measured since averaging began
    bool mph = false;           // speeds of this pass are in mph
};

// A gantry the car passed, as the gantry search found it.
struct GantryPassage {
    std::int64_t t = 0;
    double time = 0.0;
    double utcSeconds = 0.0;
    bool start = true;                     // a start gantry, else an end gantry
    double latitude = 0.0, longitude = 0.0;  // the gantry's row; the car's fix when unknown
};

// One monitored section: from a start gantry (or START with automatic search off) to an end
// gantry, the next start gantry, STOP or the end of the drive.
struct DriveSection {
    std::int64_t startT = 0, endT = 0;  // ms since the run began
    double startTime = 0.0, endTime = 0.0;  // day counts
    double startUtcSeconds = 0.0, endUtcSeconds = 0.0;
    double startLatitude = 0.0, startLongitude = 0.0;  // the car at the start
    double endLatitude = 0.0, endLongitude = 0.0;      // the car at the end
    bool startedAtGantry = false;
    bool endedAtGantry = false;
    std::string finalAverage;  // the average shown at the end ("" when none was shown)
    std::string limit;         // the limit at the end
    double distanceKm = 0.0;   // what the monitor had measured at the end
    bool mph = false;          // the unit of finalAverage and limit
    std::string record;        // the journey record written at the end ("" when none)
    bool leftBeforeEnd = false;  // the car left before the end gantry: never timed, no verdict
};

struct DriveData {
    std::vector<DriveSample> samples;
    std::vector<DriveSection> sections;
    std::vector<GantryPassage> gantries;
    // The log's own dates (its RMC sentences of a valid fix), days since 1970-01-01 UTC; none for a
    // script or a log without them.
    std::optional<std::int64_t> firstLogDay, lastLogDay;
    bool english = true;  // the language at the end of the drive
    bool mph = false;     // the unit at the end of the drive
    bool openStreetMapGantries = false;  // gantry rows from OpenStreetMap were in the list
};

// What the gantries would make of a section: its final average above its limit (fined), not
// above it, no average shown, or a limit that is not one (the speed-limit box not a whole number:
// "", "abc", "12.5"), which gives no verdict; by the rule of the monitor's light
// (averageAgainstLimit). A stretch the car left before its end gantry was never timed: no verdict.
enum class SectionVerdict { Fined, WithinLimit, NoAverage, NoLimit, LeftBeforeEnd };
SectionVerdict sectionVerdict(const DriveSection& section);

// Whether the section's final average was above its limit: what the gantries would fine.
bool sectionFined(const DriveSection& section);

// A speed of one unit in another: km/h and mph convert by the program's factor 0.62.
double speedIn(double speed, bool fromMph, bool toMph);

// A whole number shown on the window ("127"); none for "", ">400" and the like.
std::optional<double> shownNumber(const std::string& text);

}  // namespace sectavel
