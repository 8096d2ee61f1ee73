#include "monitor/Advice.h"

#include <cstdio>
#include <optional>

#include "common/AboveLimit.h"
#include "common/Rounding.h"
#include "common/SpeedUnits.h"

namespace sectavel {
namespace {

struct UnitConstants {
    double cap;               // look-ahead cap in the display unit
    const char* beyondCap;    // distance text beyond the cap
    double distanceFactor;    // km to the display unit
};

constexpr UnitConstants kKmh{2.0, "> 2", 1.0};
constexpr UnitConstants kMph{1.24, ">1.24", kMphFactor};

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
    if (limit <= 0) return "0";  // no time is ever enough at a limit of 0
    const double allowed = (done + lookAhead) / limit * 3600.0;
    // Under the limit at the look-ahead point whatever the speed: no speed is needed to recover.
    std::optional<std::int64_t> computed;
    if (allowed > elapsed) computed = roundHalfUp(lookAhead / (allowed - elapsed) * 3600.0);
    // Never above the limit in force: time in hand is no licence to speed.
    return std::to_string(speedAdvised(computed, limit));
}

std::string nextGantryDistanceText(double distanceKm, bool mph) {
    const UnitConstants& u = unitConstants(mph);
    if (distanceKm > 2.0) return u.beyondCap;  // the cap is tested on kilometres in both modes
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", distanceKm * u.distanceFactor);
    return text;
}

}  // namespace sectavel
