/*
 * Keeps the tally of what an import leaves out and turns the finished tally into text for the
 * user. Skips are reported through Notes, which writes into the ImportSummary it refers to, so
 * that summary has to outlive it. summaryText later reads the same counters and takes the wording
 * of each skip reason from skipReasonText.
 */
#include "gantries/osm/ImportSummary.h"

namespace sectavel::osm {

// One call raises the reason's counter by one and adds one note. A skip that is to be counted
// without a note goes through count alone.
void Notes::operator()(SkipReason reason, std::int64_t relation, const std::string& what) {
    count(reason);
    summary_.notes.push_back((relation != 0 ? "relation " + std::to_string(relation) + ": " : std::string()) + what);
}

std::string_view skipReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::NoEnds: return "relation with no device, from or to node and no section way to place a row at";
    case SkipReason::EndNotANode: return "member whose type does not fit its role (a device, from or to that is not a node, a section that is not a way)";
    case SkipReason::SameNode: return "section or carriageway that starts and ends at the same place";
    case SkipReason::NodeMissing: return "member not in the extract (deleted, or cut off at its border)";
    case SkipReason::NoDirection: return "row without a direction of travel to be had";
    case SkipReason::OutsideBox: return "row outside --bbox";
    case SkipReason::DeviceOffSection: return "device far from its section ways";
    case SkipReason::Repeated: return "relation or camera given twice in the data (the first kept)";
    case SkipReason::UnreadablePlace: return "node whose lat or lon is not a number on the earth";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so
    // compilers can warn when a new reason gets no text.
    return "";
}

std::string summaryText(const ImportSummary& s) {
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("Relations read: " + std::to_string(s.relations) +
         " average-speed sections (type=enforcement, enforcement=average_speed), " + std::to_string(s.sections) + " used, " +
         std::to_string(s.carriageways) + " carriageways");
    line("Cameras tagged on nodes outside any section: " + std::to_string(s.cameras));
    // The total is added up here from the two counters: 3 start and 2 end rows give "Rows: 5 (3
    // start, 2 end)".
    line("Rows: " + std::to_string(s.startRows + s.endRows) + " (" + std::to_string(s.startRows) + " start, " +
         std::to_string(s.endRows) + " end)");
    line("Headings: " + std::to_string(s.headingsFromSectionWays) + " along the section ways, " +
         std::to_string(s.headingsFromOneWayRoads) + " along one-way roads, " + std::to_string(s.headingsFromTwoWayRoads) +
         " along two-way roads in the section's (or camera's) direction, " + std::to_string(s.headingsFromSectionEnds) +
         " from the section's start to its end (node on no road), " + std::to_string(s.headingsFromCameraTags) +
         " from a camera's direction tag");
    if (s.folded > 0)
        line("Folded: " + std::to_string(s.folded) +
             " (a row within 400 m of a start row, or of an earlier end row, of the same direction)");
    // The index is cast back to a SkipReason, so the enumerators must run from 0 without gaps and
    // kSkipReasonCount must grow with them, or a reason is counted past the array's end.
    for (std::size_t i = 0; i < kSkipReasonCount; ++i)
        if (s.skipped[i] > 0)
            line("Skipped: " + std::to_string(s.skipped[i]) + " (" + std::string(skipReasonText(static_cast<SkipReason>(i))) + ")");
    line(kDataCredit);
    return out;
}

}  // namespace sectavel::osm
