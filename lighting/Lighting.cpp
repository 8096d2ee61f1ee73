#include "lighting/Lighting.h"

#include <cmath>

#include "geo/Sun.h"

namespace sectavel {

std::string_view settingText(LightingChoice choice) {
    switch (choice) {
        case LightingChoice::Desktop: return "desktop";
        case LightingChoice::Day: return "day";
        case LightingChoice::Night: return "night";
        case LightingChoice::Sun: return "sun";
    }
    return "desktop";
}

LightingChoice lightingFromSetting(std::string_view text) {
    for (LightingChoice choice :
         {LightingChoice::Desktop, LightingChoice::Day, LightingChoice::Night, LightingChoice::Sun})
        if (text == settingText(choice)) return choice;
    return kLightingDefault;
}

DesktopPreference desktopPreferenceFromColorScheme(std::int64_t value) {
    if (value == 1) return DesktopPreference::Dark;
    if (value == 2) return DesktopPreference::Light;
    return DesktopPreference::None;
}

Scheme chooseScheme(LightingChoice choice, DesktopPreference desktop, std::optional<Place> place,
                    std::int64_t unixSeconds) {
    const Scheme desktopScheme = desktop == DesktopPreference::Dark ? Scheme::Night : Scheme::Day;
    switch (choice) {
        case LightingChoice::Day: return Scheme::Day;
        case LightingChoice::Night: return Scheme::Night;
        case LightingChoice::Desktop: return desktopScheme;
        case LightingChoice::Sun:
            if (!place || !std::isfinite(place->latitude) || !std::isfinite(place->longitude)) return desktopScheme;
            return sunIsUp(place->latitude, place->longitude, unixSeconds) ? Scheme::Day : Scheme::Night;
    }
    return desktopScheme;
}

}  // namespace sectavel
