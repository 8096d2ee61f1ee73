#pragma once

#include <cstdint>
#include <string>

namespace sectavel {

// A user-visible text in both languages; English when the English flag is on.
struct TextPair {
    const char* english;
    const char* italian;
    std::string pick(bool englishOn) const { return englishOn ? english : italian; }
};

// Captions of the main window's labels for a language and unit.
struct Captions {
    std::string Label3;   // title above the average speed
    std::string Label7;   // caption of the distance to the next gantry
    std::string Label8;   // caption of the suggested speed
    std::string Label11;  // caption of the current speed
    std::string Label9;   // caption of the exit button
    std::string Label10;  // caption of the save-position button
};

Captions captionsFor(bool english, bool mph);

// The speed limit converted when the unit changes: x 0.62 to mph, x 1.61 to km/h, rounded half
// up. The factors are not reciprocal: a limit may drift by one over a round trip.
std::int32_t convertSpeedLimit(std::int32_t limit, bool toMph);

namespace texts {
inline constexpr TextPair kLanguageCaption{"Language Setting", "Settaggio Lingua"};
inline constexpr TextPair kLanguageText{"Current language english", "Lingua corrente Italiano"};
}  // namespace texts

}  // namespace sectavel
