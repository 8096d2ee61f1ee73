#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/Texts.h"

namespace sectavel {

// The window's colours by day and by night, and which of the two the driver gets.

enum class Scheme { Day, Night };

// The driver's choice in the options: follow the desktop's preference, always day, always
// night, or by the sun where the car is.
enum class LightingChoice { Desktop, Day, Night, Sun };

// The choice as kept in settings.ini ([view] lighting): "desktop", "day", "night", "sun". A file
// without the key, or with a text of another version, gets kLightingDefault.
inline constexpr LightingChoice kLightingDefault = LightingChoice::Desktop;
std::string_view settingText(LightingChoice choice);
LightingChoice lightingFromSetting(std::string_view text);

// The desktop's preference: the portal's org.freedesktop.appearance color-scheme (0 no
// preference, 1 dark, 2 light; any other value counts as none).
enum class DesktopPreference { None, Dark, Light };
DesktopPreference desktopPreferenceFromColorScheme(std::int64_t value);

struct Place {
    double latitude = 0.0;   // decimal degrees, north positive
    double longitude = 0.0;  // decimal degrees, east positive
};

// Day or night for the choice. Desktop: night when the desktop prefers dark, else day. Sun: night
// between sunset and sunrise at the place (all day in the polar night, never under the midnight
// sun); without a place (no fix yet), as the desktop prefers.
Scheme chooseScheme(LightingChoice choice, DesktopPreference desktop, std::optional<Place> place,
                    std::int64_t unixSeconds);

namespace texts {
inline constexpr TextPair kLightingMenu{"Day and night", "Giorno e notte"};
inline constexpr TextPair kLightingDesktop{"As the desktop", "Come il desktop"};
inline constexpr TextPair kLightingDay{"Day", "Giorno"};
inline constexpr TextPair kLightingNight{"Night", "Notte"};
inline constexpr TextPair kLightingSun{"By sunrise and sunset", "Secondo alba e tramonto"};
}  // namespace texts

}  // namespace sectavel
