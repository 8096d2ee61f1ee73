#pragma once

#include <string_view>

#include "tools/report/DriveData.h"

// The texts of the drive report and its GPX track, in English and Italian.

namespace sectavel::report {

struct Texts {
    std::string_view lang, title, summary, date, timeSpan, distanceDriven, sectionsMonitored, noSections;
    std::string_view section, start, end, distance, average, limit, verdict, fined, notFined, noAverage;
    std::string_view endedAtGantry, endedOtherwise, speedDriven, averageShown, suggested, aboveLimit;
    std::string_view startGantry, endGantry, fromStart, wholeDrive, signal, sectionsBand, track;
    std::string_view openMap, trackNote, time, chartOfSection, usableFixes, startOf, endOf, bandFined, journeyRecord;
    std::string_view noLimit, leftBeforeEnd, endedLeaving;
    // The journey record's figures: "<from>08:04:39<to>08:12:10, 13 km, <average> 127 km/h".
    std::string_view recordFrom, recordTo, recordAverage;
};

// The texts in the drive's language.
const Texts& reportTexts(bool english);

// The verdict on a section as the page and the track's waypoint tell it.
std::string_view verdictText(const Texts& tx, const DriveSection& section);

}  // namespace sectavel::report
