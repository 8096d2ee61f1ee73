#include "lighting/WindowPalette.h"

#include <algorithm>
#include <cmath>

namespace sectavel {

namespace {

// By day: the window as it always was, beige with navy, plum and green.
constexpr WindowPalette kDay{
    .background = {222, 206, 198},
    .averageBox = {0, 0, 64},
    .averageTitle = {0, 0, 64},
    .average = {255, 255, 255},
    .averageStale = {128, 128, 128},
    .caption = {0, 0, 0},
    .infoBox = {255, 255, 255},
    .distance = {64, 0, 64},
    .suggested = {0, 64, 0},
    .bannerFill = {255, 255, 128},
    .bannerText = {0, 0, 0},
    .limitBox = {255, 255, 255},
    .limitText = {0, 0, 0},
    .outline = {0, 0, 0},
    .pictureOpacity = 1.0,
};

// By night: a dark window with the same hues lightened to be read on it, the average in white on
// its navy box the brightest thing; the banner a dark amber, the road sign dimmed.
constexpr WindowPalette kNight{
    .background = {20, 22, 27},
    .averageBox = {8, 16, 72},
    .averageTitle = {140, 160, 215},
    .average = {255, 255, 255},
    .averageStale = {118, 118, 118},
    .caption = {176, 176, 176},
    .infoBox = {38, 40, 48},
    .distance = {200, 165, 225},
    .suggested = {140, 205, 140},
    .bannerFill = {88, 74, 12},
    .bannerText = {236, 222, 170},
    .limitBox = {196, 197, 198},  // the sign's white disc at pictureOpacity over the background
    .limitText = {0, 0, 0},
    .outline = {74, 76, 88},
    .pictureOpacity = 0.75,
};

double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

Rgb WindowPalette::colour(ColourRole role) const {
    switch (role) {
        case ColourRole::Background: return background;
        case ColourRole::AverageBox: return averageBox;
        case ColourRole::AverageTitle: return averageTitle;
        case ColourRole::Average: return average;
        case ColourRole::AverageStale: return averageStale;
        case ColourRole::Caption: return caption;
        case ColourRole::InfoBox: return infoBox;
        case ColourRole::Distance: return distance;
        case ColourRole::Suggested: return suggested;
        case ColourRole::BannerFill: return bannerFill;
        case ColourRole::BannerText: return bannerText;
        case ColourRole::LimitBox: return limitBox;
        case ColourRole::LimitText: return limitText;
        case ColourRole::Outline: return outline;
    }
    return caption;
}

const WindowPalette& windowPalette(Scheme scheme) { return scheme == Scheme::Night ? kNight : kDay; }

std::optional<ColourRole> roleOfElement(std::string_view name) {
    struct Entry {
        std::string_view name;
        ColourRole role;
    };
    static constexpr Entry kRoles[] = {
        {"Shape1", ColourRole::AverageBox},   {"Shape4", ColourRole::InfoBox},
        {"Shape3", ColourRole::InfoBox},      {"Shape2", ColourRole::Background},
        {"Label3", ColourRole::AverageTitle}, {"Label1", ColourRole::Average},
        {"Label11", ColourRole::Caption},     {"attvel", ColourRole::Caption},
        {"Label7", ColourRole::Distance},     {"sugg2min", ColourRole::Distance},
        {"Label8", ColourRole::Suggested},    {"sugg2km", ColourRole::Suggested},
        {"Label6", ColourRole::Caption},      {"Label2", ColourRole::Caption},
        {"Label9", ColourRole::Caption},      {"Label10", ColourRole::Caption},
        {"alert", ColourRole::BannerFill},    {"Label5", ColourRole::BannerText},
        {"maxspeed", ColourRole::LimitBox},   {"comport", ColourRole::InfoBox},
    };
    for (const Entry& entry : kRoles)
        if (entry.name == name) return entry.role;
    return std::nullopt;
}

Rgb labelColour(const WindowPalette& palette, ColourRole role, Rgb programColour) {
    if (role == ColourRole::Average) return programColour == kGrey ? palette.averageStale : palette.average;
    return palette.colour(role);
}

double relativeLuminance(Rgb colour) {
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb blend(Rgb over, Rgb under, double opacity) {
    const double o = std::clamp(opacity, 0.0, 1.0);
    const auto mix = [o](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a * o + b * (1.0 - o)));
    };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}

}  // namespace sectavel
