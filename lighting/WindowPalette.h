#pragma once

#include <optional>
#include <string_view>

#include "elements/WindowElements.h"
#include "lighting/Lighting.h"

namespace sectavel {

// What each colour of the main window means; the same meanings by day and by night.
enum class ColourRole {
    Background,     // the window behind everything, the signal bar's frame
    AverageBox,     // the box behind the average
    AverageTitle,   // "Average Speed Kmh" above it
    Average,        // the average while it is fresh: the brightest thing on the window
    AverageStale,   // the average greyed, no fix or a stale one
    Caption,        // the captions and the current speed
    InfoBox,        // the boxes of the distance and the suggested speed
    Distance,       // the distance to the next gantry and its caption
    Suggested,      // the suggested speed and its caption
    BannerFill,     // the alert banner
    BannerText,
    LimitBox,       // the speed limit typed inside the road sign
    LimitText,
    Outline,        // the thin line round the boxes
};

struct WindowPalette {
    Rgb background, averageBox, averageTitle, average, averageStale, caption, infoBox, distance, suggested,
        bannerFill, bannerText, limitBox, limitText, outline;
    // The pictures (status lights, radar, sign, buttons) drawn at this opacity over the
    // background: 1 by day; by night less, so that their white is not brighter than the average.
    double pictureOpacity = 1.0;

    Rgb colour(ColourRole role) const;
};

const WindowPalette& windowPalette(Scheme scheme);

// The role of an element of the main window (or a shape behind them) by its name; nothing for
// the pictures, edit boxes and buttons that draw their own.
std::optional<ColourRole> roleOfElement(std::string_view name);

// A label's colour: the colour of its role, except for the average, which the program greys
// (kGrey) when its fix is stale or missing and shows in kWhite when it is fresh.
Rgb labelColour(const WindowPalette& palette, ColourRole role, Rgb programColour);

// The relative luminance of a colour (sRGB, as WCAG 2 defines it), 0 for black to 1 for white,
// and the contrast ratio of two colours (1 to 21).
double relativeLuminance(Rgb colour);
double contrastRatio(Rgb a, Rgb b);

// A colour drawn at an opacity over another.
Rgb blend(Rgb over, Rgb under, double opacity);

}  // namespace sectavel
