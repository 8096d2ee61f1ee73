// The colours of day and night: the night dark, the average the brightest thing on it, every
// text readable on what lies behind it, the meanings kept.

#include "lighting/WindowPalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sectavel {
namespace {

// The night brightness test walks this list by hand, so a role added to the enumeration but not
// here goes unchecked there.
constexpr ColourRole kAllRoles[] = {
    ColourRole::Background, ColourRole::AverageBox, ColourRole::AverageTitle, ColourRole::Average,
    ColourRole::AverageStale, ColourRole::Caption,  ColourRole::InfoBox,      ColourRole::Distance,
    ColourRole::Suggested,  ColourRole::BannerFill, ColourRole::BannerText,   ColourRole::LimitBox,
    ColourRole::LimitText,  ColourRole::Outline,
};

// A text and what it is read on.
struct Reading {
    const char* what;
    ColourRole text, behind;
};
constexpr Reading kReadings[] = {
    {"average on its box", ColourRole::Average, ColourRole::AverageBox},
    {"greyed average on its box", ColourRole::AverageStale, ColourRole::AverageBox},
    {"title on the window", ColourRole::AverageTitle, ColourRole::Background},
    {"captions on the window", ColourRole::Caption, ColourRole::Background},
    {"distance in its box", ColourRole::Distance, ColourRole::InfoBox},
    {"suggested speed in its box", ColourRole::Suggested, ColourRole::InfoBox},
    {"banner", ColourRole::BannerText, ColourRole::BannerFill},
    {"limit in the sign", ColourRole::LimitText, ColourRole::LimitBox},
};

TEST(WindowPaletteTest, TheNightIsDark) {
    const WindowPalette& night = windowPalette(Scheme::Night);
    // Luminance is linear from 0 to 1, not a channel value: a neutral grey of 38 out of 255 gives
    // about 0.019 and passes, 39 gives about 0.020 and fails.
    EXPECT_LT(relativeLuminance(night.background), 0.02);
    EXPECT_LT(relativeLuminance(night.infoBox), 0.03);
    EXPECT_LT(relativeLuminance(night.averageBox), 0.02);
    EXPECT_LT(relativeLuminance(night.bannerFill), 0.1);
    // The day's beige is what dazzles.
    EXPECT_GT(relativeLuminance(windowPalette(Scheme::Day).background), 0.6);
}

TEST(WindowPaletteTest, AtNightTheAverageIsTheBrightestThing) {
    const WindowPalette& night = windowPalette(Scheme::Night);
    const double average = relativeLuminance(night.average);
    for (ColourRole role : kAllRoles) {
        // The average would otherwise have to be darker than nine tenths of itself.
        if (role == ColourRole::Average) continue;
        EXPECT_LT(relativeLuminance(night.colour(role)), average * 0.9) << static_cast<int>(role);
    }
    // The white of a picture (the road sign's disc, a button) is dimmed below it too.
    const Rgb pictureWhite = blend(kWhite, night.background, night.pictureOpacity);
    EXPECT_LT(relativeLuminance(pictureWhite), average * 0.9);
    // The limit box matches the dimmed disc it sits in.
    EXPECT_NEAR(night.limitBox.r, pictureWhite.r, 1);
    // One step per channel is allowed because blend rounds to whole channel values.
    EXPECT_NEAR(night.limitBox.g, pictureWhite.g, 1);
    EXPECT_NEAR(night.limitBox.b, pictureWhite.b, 1);
}

TEST(WindowPaletteTest, EveryTextReadsOnWhatLiesBehindIt) {
    for (Scheme scheme : {Scheme::Day, Scheme::Night}) {
        const WindowPalette& palette = windowPalette(scheme);
        for (const Reading& r : kReadings) {
            // The stale average is meant to look faded, so it gets a lower floor. On pure black,
            // 3.0 needs a luminance of 0.10, since (0.10 + 0.05) / 0.05 = 3, while 4.5 needs
            // 0.175.
            const double minimum = r.text == ColourRole::AverageStale ? 3.0 : 4.5;
            // The ratio must not depend on which colour is lighter: on the day background, above
            // 0.6, even white reaches only about 1.6, so text there has to be the darker of the
            // two.
            EXPECT_GE(contrastRatio(palette.colour(r.text), palette.colour(r.behind)), minimum)
                << r.what << (scheme == Scheme::Night ? " by night" : " by day");
        }
    }
}

TEST(WindowPaletteTest, TheMeaningsStay) {
    for (Scheme scheme : {Scheme::Day, Scheme::Night}) {
        const WindowPalette& p = windowPalette(scheme);
        // The stale average is grey and plainly darker than the fresh one.
        EXPECT_EQ(p.averageStale.r, p.averageStale.g);
        EXPECT_EQ(p.averageStale.g, p.averageStale.b);
        // With a stale luminance of 0.2, the fresh average must lie above 0.4.
        EXPECT_GT(relativeLuminance(p.average), 2 * relativeLuminance(p.averageStale));
        // The suggested speed is green, the distance violet, the banner yellow.
        EXPECT_GT(p.suggested.g, p.suggested.r);
        // Both comparisons are strict, so yellow or cyan, where green only ties, would fail.
        EXPECT_GT(p.suggested.g, p.suggested.b);
        // Blue and red must both exceed green, but neither has to lead the other.
        EXPECT_GT(p.distance.b, p.distance.g);
        EXPECT_GT(p.distance.r, p.distance.g);
        EXPECT_GT(p.bannerFill.r, p.bannerFill.b);
        EXPECT_GT(p.bannerFill.g, p.bannerFill.b);
    }
}

TEST(WindowPaletteTest, TheDayIsTheWindowAsItWas) {
    const WindowPalette& day = windowPalette(Scheme::Day);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(day.background, (Rgb{222, 206, 198}));
    EXPECT_EQ(day.averageBox, (Rgb{0, 0, 64}));
    EXPECT_EQ(day.bannerFill, (Rgb{255, 255, 128}));
    EXPECT_EQ(day.pictureOpacity, 1.0);
}

TEST(WindowPaletteTest, TheAverageFollowsTheProgramsGreying) {
    for (Scheme scheme : {Scheme::Day, Scheme::Night}) {
        const WindowPalette& p = windowPalette(scheme);
        // The last argument is the label's own colour. For the average it selects fresh or stale;
        // the caption below gets its palette colour even when handed black.
        EXPECT_EQ(labelColour(p, ColourRole::Average, kWhite), p.average);
        EXPECT_EQ(labelColour(p, ColourRole::Average, kGrey), p.averageStale);
        EXPECT_EQ(labelColour(p, ColourRole::Caption, kBlack), p.caption);
    }
}

TEST(WindowPaletteTest, ElementsHaveTheirRoles) {
    EXPECT_EQ(roleOfElement("Label1"), ColourRole::Average);
    EXPECT_EQ(roleOfElement("Shape1"), ColourRole::AverageBox);
    EXPECT_EQ(roleOfElement("sugg2km"), ColourRole::Suggested);
    EXPECT_EQ(roleOfElement("alert"), ColourRole::BannerFill);
    // An element without a role yields an empty optional, not some default role.
    EXPECT_EQ(roleOfElement("Image1"), std::nullopt);
}

TEST(WindowPaletteTest, LuminanceAndContrastAsWcagGivesThem) {
    EXPECT_DOUBLE_EQ(relativeLuminance(kBlack), 0.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(kWhite), 1.0);
    // (1 + 0.05) / (0 + 0.05) = 21; the tolerance is there because 0.05 has no exact binary form.
    EXPECT_NEAR(contrastRatio(kWhite, kBlack), 21.0, 1e-9);
    EXPECT_NEAR(relativeLuminance(kGrey), 0.2159, 1e-3);
    // Half of 255 is 127.5, which must round up; truncating would give 127.
    EXPECT_EQ(blend(kWhite, kBlack, 0.5), (Rgb{128, 128, 128}));
}

}  // namespace
}  // namespace sectavel
