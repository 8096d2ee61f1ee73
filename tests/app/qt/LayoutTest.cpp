// The fixed boxes of the window hold their widest texts at every scale, with the stand-in fonts.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontInfo>

#include <string>
#include <vector>

#include "QtTestMain.h"
#include "app/Texts.h"
#include "app/qt/Layout.h"

namespace sectavel::qt {
namespace {

struct Fit {
    const char* box;
    std::vector<std::string> texts;
};

QStringList linesOf(const std::string& text) {
    return QString::fromStdString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

// The widest width and the ink height of the texts, line by line, in the box's font.
void expectFits(const LayoutEntry& entry, const std::vector<std::string>& texts, double scale, int width,
                int height) {
    const QFontMetrics metrics(scaledFont(entry.font, scale));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const QStringList lines = linesOf(text);
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
        EXPECT_LE(widest, width);
        const int tall = lines.size() == 1 ? metrics.tightBoundingRect(lines.front()).height()
                                           : static_cast<int>(lines.size()) * metrics.lineSpacing();
        EXPECT_LE(tall, height);
    }
}

TEST(Layout, WidestTextsFitTheirBoxesAtEveryScale) {
    const Captions italian = captionsFor(false, false), italianMph = captionsFor(false, true);
    const Captions english = captionsFor(true, false), englishMph = captionsFor(true, true);
    const std::vector<Fit> fixedBoxes = {
        {"Label1", {"888"}},
        {"attvel", {"888"}},
        {"sugg2km", {">400"}},
        {"sugg2min", {"> 2"}},
        {"Label3", {italian.Label3, italianMph.Label3, english.Label3, englishMph.Label3}},
    };
    for (const double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        for (const Fit& fit : fixedBoxes) {
            SCOPED_TRACE(fit.box);
            const LayoutEntry& entry = *layoutEntry(QString::fromLatin1(fit.box));
            const QRect box = scaledRect(entry.left, entry.top, entry.width, entry.height, scale);
            expectFits(entry, fit.texts, scale, box.width(), box.height());
        }
        // The captions left of the number boxes end before the boxes begin.
        for (const auto& [caption, texts] :
             std::vector<std::pair<const char*, std::vector<std::string>>>{
                 {"Label7", {italian.Label7, italianMph.Label7, english.Label7, englishMph.Label7}},
                 {"Label8", {italian.Label8, english.Label8}}}) {
            SCOPED_TRACE(caption);
            const LayoutEntry& entry = *layoutEntry(QString::fromLatin1(caption));
            const LayoutEntry& number = *layoutEntry(QStringLiteral("sugg2km"));
            expectFits(entry, texts, scale, scaled(number.left - entry.left, scale),
                       scaled(entry.height + 2, scale));
        }
    }
}

// Both arrangements hold every element: the window makes its widgets from the one and may be laid
// out in the other at any time.
TEST(Layout, BothArrangementsHoldTheSameElements) {
    const auto landscape = mainWindowLayout(Arrangement::Landscape);
    const auto portrait = mainWindowLayout(Arrangement::Portrait);
    EXPECT_EQ(landscape.size(), portrait.size());
    for (const LayoutEntry& entry : landscape) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(layoutEntry(QLatin1String(entry.name), Arrangement::Portrait), nullptr);
    }
}

TEST(Layout, CurrentSpeedCaptionWrapsInsideItsBox) {
    const LayoutEntry& entry = *layoutEntry(QStringLiteral("Label11"));
    for (const double scale : {1.0, 2.0, 3.0}) {
        const QFontMetrics metrics(scaledFont(entry.font, scale));
        const QRect box = scaledRect(entry.left, entry.top, entry.width, entry.height, scale);
        for (const bool englishOn : {false, true}) {
            const QString text = QString::fromStdString(captionsFor(englishOn, false).Label11);
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(scale));
            // Word by word each fits the width, and the wrapped lines fit the height.
            for (const QString& word : text.split(QLatin1Char(' ')))
                EXPECT_LE(metrics.horizontalAdvance(word), box.width());
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, box.width(), 1000), Qt::TextWordWrap, text);
            EXPECT_LE(wrapped.height(), box.height());
        }
    }
}

TEST(Layout, StandInFontsAreTheOnesChosen) {
    // A missing font package would silently fall back to another face and break the fits above.
    for (const auto& [face, family] : std::vector<std::pair<Face, QString>>{
             {Face::Impact, QStringLiteral("Liberation Sans Narrow")},
             {Face::TimesRoman, QStringLiteral("Liberation Serif")},
             {Face::Verdana, QStringLiteral("DejaVu Sans")}}) {
        EXPECT_EQ(QFontInfo(scaledFont({face, 11, false}, 1.0)).family(), family);
    }
}

// The scale a screen gets: the whole window on the screen, in width and in height, a window on a
// small screen large enough for a finger, four fifths of the height on a large one.
struct ScreenCase {
    const char* name;
    QSize available;
    double scale;
};

class DefaultScale : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DefaultScale, FitsTheScreenAndAFinger) {
    const ScreenCase& screen = GetParam();
    const double scale = defaultScale(screen.available);
    EXPECT_EQ(scale, screen.scale);
    // The window, its menu bar and the frame's title bar inside the screen (a screen smaller than
    // the window at scale 1 still gets scale 1).
    if (scale > 1.0) {
        EXPECT_LE(scaled(kClientWidth, scale), screen.available.width());
        EXPECT_LE(scaled(kClientHeight + kMenuBarHeight, scale) + kFrameAllowance, screen.available.height());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DefaultScale,
    ::testing::Values(ScreenCase{"Car7inch800x480", {800, 480}, 2.0},
                      ScreenCase{"Tablet1024x600", {1024, 600}, 2.0},
                      ScreenCase{"Laptop1280x800", {1280, 800}, 2.75},
                      ScreenCase{"PortraitPhone720x1440", {720, 1440}, 3.0},
                      ScreenCase{"LandscapePhone1440x720", {1440, 720}, 2.5},
                      ScreenCase{"Desktop1920x1080", {1920, 1080}, 4.0},
                      ScreenCase{"DesktopUnderAPanel1680x1050", {1680, 1050}, 3.75},
                      ScreenCase{"Tall1440x2560", {1440, 2560}, 6.0},
                      ScreenCase{"Narrow480x800", {480, 800}, 2.0},
                      ScreenCase{"TooSmall320x240", {320, 240}, 1.0}),
    [](const ::testing::TestParamInfo<ScreenCase>& shown) { return std::string(shown.param.name); });

// A scale asked for on the command line or in the settings file: kept where the window fits,
// else the largest that fits.
TEST(Layout, AskedScaleStaysWithinTheScreen) {
    EXPECT_EQ(scaleWithin(2.0, {1280, 800}), 2.0);
    const double four = scaleWithin(4.0, {1280, 800});
    EXPECT_LT(four, 4.0);
    EXPECT_LE(scaled(kClientHeight + kMenuBarHeight, four) + kFrameAllowance, 800);
    const double onPhone = scaleWithin(5.0, {720, 1440});
    EXPECT_LE(scaled(kClientWidth, onPhone), 720);
    EXPECT_EQ(scaleWithin(0.1, {1280, 800}), 0.5);
}

}  // namespace
}  // namespace sectavel::qt
