/*
 * Turns raw tag texts into the small values the row making works with: a road's rank and direction
 * of travel, a camera's direction, a limit in whole km/h. The functions share no state and can be
 * called in any order. A text that is not recognised gives a neutral result (false, -1, 0, an
 * empty optional) instead of an error, so callers must check for it before using the value.
 */
#include "gantries/osm/OsmTags.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "common/NumberText.h"
#include "common/Rounding.h"
#include "common/SpeedUnits.h"

namespace sectavel::osm {

namespace {

// The null test comes first because an absent tag arrives as nullptr, which must not be made into
// a string_view.
bool equals(const char* value, std::string_view expected) { return value != nullptr && expected == value; }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool isAverageSpeedCamera(const char* enforcement, const char* speedCamera) {
    return equals(enforcement, "average_speed") || equals(speedCamera, "average_speed");
}

// The match is exact, case included. Equal ranks mean that neither road is preferred by class, as
// with residential and unclassified, both 5.
int roadRank(std::string_view highway) {
    static constexpr std::array<std::pair<std::string_view, int>, 16> kRanks{{
        {"motorway", 0},      {"trunk", 1},          {"primary", 2},        {"secondary", 3},
        {"tertiary", 4},      {"unclassified", 5},   {"residential", 5},    {"road", 5},
        {"motorway_link", 6}, {"trunk_link", 6},     {"primary_link", 7},   {"secondary_link", 7},
        {"tertiary_link", 7}, {"living_street", 8},  {"service", 9},        {"busway", 9},
    }};
    for (const auto& [name, rank] : kRanks)
        if (name == highway) return rank;
    return -1;
}

// +1 one-way in the order of the way's nodes, -1 one-way against it, 0 both ways. A motorway

int travelDirection(const char* oneway, const char* junction, std::string_view highway) {
    // A oneway tag with any value settles the matter here, so a motorway tagged "no" gives 0 and
    // does not reach the defaults below.
    if (oneway) {
        const std::string_view value = oneway;
        if (value == "yes" || value == "true" || value == "1") return 1;
        if (value == "-1" || value == "reverse") return -1;
        return 0;  // "no", and roads whose direction changes ("reversible", "alternating")
    }
    if (highway == "motorway" || equals(junction, "roundabout") || equals(junction, "circular")) return 1;
    return 0;
}

// At most one of the two fields is set; a text that fits no form leaves both at their defaults,
// which callers read as no direction given.
CameraDirection cameraDirection(std::string_view text) {
    CameraDirection d;
    const std::string value = asciiLower(text);
    // Case is folded first, so "NNE" matches "nne", index 1, and gives 22.5. The remainder makes
    // 360 the same as 0.
    if (value == "forward") d.alongRoad = 1;
    else if (value == "backward") d.alongRoad = -1;
    else if (const auto degrees = parseReal(value); degrees && *degrees >= 0.0 && *degrees <= 360.0) d.faces = std::fmod(*degrees, 360.0);
    else {
        static constexpr std::array<std::string_view, 16> kPoints{"n", "nne", "ne", "ene", "e", "ese", "se", "sse",
                                                                  "s", "ssw", "sw", "wsw", "w", "wnw", "nw", "nnw"};
        for (std::size_t i = 0; i < kPoints.size(); ++i)
            if (value == kPoints[i]) d.faces = 22.5 * static_cast<double>(i);
    }
    return d;
}

std::optional<int> maxspeedKmh(std::string_view value) {
    const std::size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    value = value.substr(first, last - first + 1);
    std::size_t digits = 0;
    while (digits < value.size() && ((value[digits] >= '0' && value[digits] <= '9') || value[digits] == '.')) ++digits;
    // Words such as "none" stop here, having no leading digit.
    if (digits == 0 || value[0] == '.') return std::nullopt;
    const auto number = parseReal(value.substr(0, digits));
    // All that follows the number must be a known unit: "90;70" leaves ";70", which matches none,
    // so the factor stays 0 and the value is refused.
    std::string_view unit = value.substr(digits);
    while (unit.starts_with(' ')) unit.remove_prefix(1);
    double factor = 0.0;
    if (unit.empty() || unit == "km/h" || unit == "kmh" || unit == "kph") factor = 1.0;
    else if (unit == "mph") factor = 1.609344;
    else if (unit == "knots") factor = kKnotsToKmh;
    if (!number || factor == 0.0) return std::nullopt;
    // "50 mph" is 80.4672 and becomes 80. The range is tested after rounding, so a result of 0 is
    // refused too.
    const std::int64_t kmh = roundHalfUp(*number * factor);
    if (kmh <= 0 || kmh > 500) return std::nullopt;
    return static_cast<int>(kmh);
}

}  // namespace sectavel::osm
