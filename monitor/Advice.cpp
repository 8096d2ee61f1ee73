#include "monitor/Advice.h"

#include <cstdio>

#include "common/Rounding.h"
#include "common/SpeedUnits.h"

namespace sectavel {
namespace {

struct UnitConstants {
    double cap;               // look-ahead cap in the display unit
    const char* beyondCap;    // distance text beyond the cap
    double distanceFactor;    // km to the display unit
    std::int64_t highest;     // highest speed shown
    const char* aboveHighest;
};

constexpr UnitConstants kKmh{2.0, "> 2", 1.0, 400, ">400"};
constexpr UnitConstants kMph{1.24, ">1.24", kMphFactor, 250, ">250"};

const UnitConstants& unitConstants(bool mph) { return mph ? kMph : kKmh; }

}  // namespace

std::string suggestedSpeed(std::int64_t average, double seconds, double distance, double totalDistanceKm,
                           std::int32_t limit, bool mph) {
    if (average == 0 || totalDistanceKm == 0.0 || seconds == 0.0) return "";
    if (average == limit) return std::to_string(average);  // on the limit: hold it
    const UnitConstants& u = unitConstants(mph);
    const double lookAhead = distance > u.cap ? u.cap : distance;
    const double done = totalDistanceKm * u.distanceFactor;
    const auto elapsed = static_cast<double>(roundHalfUp(done / static_cast<double>(average) * 3600.0));
    if (limit == 0) return "0";  // no time is ever enough at a limit of 0
    const double allowed = (done + lookAhead) / limit * 3600.0;
    if (allowed <= elapsed) return u.aboveHighest;  // under the limit at the look-ahead point anyway
    const std::int64_t v = roundHalfUp(lookAhead / (allowed - elapsed) * 3600.0);
    if (v > u.highest) return u.aboveHighest;
    return std::to_string(v);
}

std::string nextGantryDistanceText(double distanceKm, bool mph) {
    const UnitConstants& u = unitConstants(mph);
    if (distanceKm > 2.0) return u.beyondCap;  // the cap is tested on kilometres in both modes
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", distanceKm * u.distanceFactor);
    return text;
}

}  // namespace sectavel
