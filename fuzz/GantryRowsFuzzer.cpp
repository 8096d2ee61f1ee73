// The gantry searches on any rows and any fix: nothing breaks, a passage names a row of the
// list that was really passed, and the distance ahead stays within the look-ahead.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/NumberText.h"
#include "common/SplitString.h"
#include "fuzz/FuzzCheck.h"
#include "gantries/GantryDetection.h"
#include "gantries/GantryList.h"
#include "geo/Geodesic.h"

using sectavel::fuzz::require;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::array<double, 8> kOddValues{0.0, -0.0, 180.0, -180.0, 90.0, 1e300, kNan, kInf};

std::optional<double> field(const sectavel::StringArray& fields, std::size_t index) {
    return index < fields.size() ? sectavel::parseReal(fields[index]) : std::nullopt;
}

// A row splits at ";" into fields that join back into the row (one trailing empty field is dropped).
void checkRowSplit(const std::string& row) {
    sectavel::StringArray fields;
    const std::size_t count = sectavel::SplitString(row, ';', fields);
    require(count == sectavel::CountDelimiter(row, ';') + 1, "the splitter returns the separators + 1");
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? ";" : "") + fields[i];
    require(joined == row || joined + ";" == row, "the fields join back into the row");
    for (const std::string& text : fields)
        if (const auto value = sectavel::parseReal(text)) require(std::isfinite(*value), "a read number is finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int place = input.ConsumeIntegralInRange(0, 2);
    const double dLon = input.ConsumeFloatingPointInRange(-0.03, 0.03);
    const double dLat = input.ConsumeFloatingPointInRange(-0.03, 0.03);
    const double course = input.ConsumeFloatingPointInRange(-20.0, 380.0);
    const std::size_t pick = input.ConsumeIntegral<std::uint16_t>();
    int lastMatched = input.ConsumeIntegralInRange(-2, 64);

    sectavel::GantryList list;
    const std::string rows = input.ConsumeRemainingBytesAsString();
    for (std::size_t pos = 0; pos <= rows.size();) {
        std::size_t end = rows.find('\n', pos);
        if (end == std::string::npos) end = rows.size();
        list.append(rows.substr(pos, end - pos));
        pos = end + 1;
    }
    for (std::size_t i = 0; i < list.size(); ++i) checkRowSplit(list.row(i));

    // The vehicle near one of the rows, anywhere, or at an odd value.
    sectavel::GpsFix fix;
    fix.course = course;
    if (place == 0 && list.size() > 0) {
        const auto fields = sectavel::SplitString(list.row(pick % list.size()), ';');
        fix.longitude = field(fields, 0).value_or(0.0) + dLon;
        fix.latitude = field(fields, 1).value_or(0.0) + dLat;
    } else if (place == 1) {
        fix.longitude = dLon * 6000.0;
        fix.latitude = dLat * 3000.0;
    } else {
        fix.longitude = kOddValues[pick % kOddValues.size()];
        fix.latitude = kOddValues[(pick / kOddValues.size()) % kOddValues.size()];
        fix.course = pick % 3 == 0 ? kNan : course;
    }

    const int skipped = lastMatched;
    bool passing = (pick & 0x8000u) != 0;  // still within reach of the gantry matched last
    const bool wasPassing = passing && skipped >= 0 && static_cast<std::size_t>(skipped) < list.size();
    const sectavel::PassageResult passage = sectavel::findPassedGantry(list, fix, lastMatched, passing);
    require(passage == sectavel::kNoPassage || passage == sectavel::kStartGantry || passage == sectavel::kEndGantry,
            "a passage is none, a start or an end");
    if (passage == sectavel::kNoPassage) {
        require(lastMatched == skipped, "no passage leaves the last match as it was");
        require(!passing || (pick & 0x8000u) != 0, "no passage never starts a passage");
    } else {
        require(lastMatched >= 0 && static_cast<std::size_t>(lastMatched) < list.size(), "the match is a row of the list");
        require(passing, "a passage is being passed");
        require(!wasPassing || lastMatched != skipped, "the row being passed is not matched again");
        const auto fields = sectavel::SplitString(list.row(static_cast<std::size_t>(lastMatched)), ';');
        const auto lon = field(fields, 0), lat = field(fields, 1), heading = field(fields, 2);
        const auto kind = fields.size() > 3 ? sectavel::parseWholeNumber(fields[3]) : std::nullopt;
        require(lon && lat && heading && kind, "the matched row reads whole");
        // The row found, or the start row beside the end row found (one gantry that ends one
        // section and starts the next).
        require(sectavel::distanza(*lon, *lat, fix.longitude, fix.latitude) < 0.4, "the matched gantry is within reach");
        require(sectavel::SameHeading(fix.course, *heading), "the matched gantry faces the course");
        require(passage == (*kind == 0 ? sectavel::kEndGantry : sectavel::kStartGantry), "the kind gives start or end");
    }

    const double ahead = sectavel::distanceToNextGantry(list, fix);
    require(ahead == sectavel::kNotAhead || (ahead >= 0.0 && ahead < sectavel::kNotAhead),
            "the distance ahead is within the look-ahead, or 2.1");
    return 0;
}
