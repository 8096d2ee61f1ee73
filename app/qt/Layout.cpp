/*
 * Holds the main window's two arrangements as tables of elements in logical units, and the
 * arithmetic that turns units into pixels and fonts. MainView builds its widgets from the
 * landscape table, then looks entries up again by name in the arrangement in force to place them,
 * so both tables carry the same names. A panel stands before the entry inside it, since the parent
 * widget must exist when the child is made. Scales are worked out from the free screen area and
 * applied through scaled, scaledRect and scaledFont. loadStandInFonts has to run before the fonts
 * are made for a newly registered Tahoma to be picked.
 */
#include "app/qt/Layout.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <array>
#include <cmath>

namespace sectavel::qt {

namespace {

// The alignment decides where text sits in an entry's box; for a label that is not fixed the box
// shrinks to its text, so there it hardly shows.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kCentred = Qt::AlignCenter;
constexpr Qt::Alignment kCentredTop = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment kLeftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
const QColor kNavy{0, 0, 64};
const QColor kPlum{64, 0, 64};
const QColor kForest{0, 64, 0};
const QColor kBlack{0, 0, 0};
const QColor kWhite{255, 255, 255};
const QColor kBanner{255, 255, 128};

constexpr FontSpec kCaption{Face::TimesRoman, 11, false};
// Fills the font field of entries that draw no text of their own: shapes, pictures, picture
// buttons, panels and the signal bar.
constexpr FontSpec kNone{Face::Verdana, 11, false};
constexpr FontSpec kBox{Face::Tahoma, 11, false};  // what is typed into an edit box
constexpr FontSpec kSign{Face::Tahoma, 13, true};  // the limit inside the road sign

// Shapes first (they lie behind), then the elements in the window's order.
const std::array<LayoutEntry, 30> kLayout{{
    {"Shape1", Kind::RoundedShape, 3, 16, 85, 53, true, kNone, kNavy, kCentred, false, nullptr},
    {"Shape4", Kind::RoundedShape, 5, 70, 117, 29, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape3", Kind::RoundedShape, 5, 101, 117, 29, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape2", Kind::Shape, 221, 1, 19, 122, true, kNone, kWindowColour, kCentred, false, nullptr},
    {"Label3", Kind::Label, 3, 1, 117, 16, true, {Face::Tahoma, 11, true}, kNavy, kCentredTop, false, nullptr},
    {"Label1", Kind::Label, 3, 16, 85, 45, true, {Face::Impact, 40, true}, kWhite, kCentred, false, nullptr},
    {"Label11", Kind::Label, 90, 14, 33, 30, true, kCaption, kBlack, kLeftMiddle, true, nullptr},
    // The current speed in digits read at arm's length, in the room left of the status picture.
    {"attvel", Kind::Label, 89, 42, 40, 28, true, {Face::Impact, 24, true}, kBlack, kCentred, false, nullptr},
    {"Label7", Kind::Label, 8, 70, 48, 29, false, kCaption, kPlum, kLeft, false, nullptr},
    {"sugg2min", Kind::Label, 64, 72, 55, 21, true, {Face::Impact, 21, false}, kPlum, kCentred, false, nullptr},
    {"Label8", Kind::Label, 9, 100, 52, 29, false, kCaption, kForest, kLeft, false, nullptr},
    {"sugg2km", Kind::Label, 64, 104, 55, 21, true, {Face::Impact, 21, false}, kForest, kCentred, false, nullptr},
    {"Label6", Kind::Label, 128, 0, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    {"Image2", Kind::Picture, 129, 13, 21, 21, true, kNone, kBlack, kCentred, false, "ledBlu"},
    {"Image1", Kind::Picture, 129, 41, 88, 88, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label2", Kind::Label, 156, 0, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    // The port box as large as a finger (24 units) between the blue LED and the sign.
    {"comport", Kind::EditBox, 153, 13, 24, 24, true, kBox, kBlack, kCentred, false, nullptr, nullptr, true, true},
    {"Image3", Kind::Picture, 179, 0, 41, 40, true, kNone, kBlack, kCentred, false, "cartello"},
    // The limit sits inside the road sign, with no frame, and the whole sign takes the finger.
    {"maxspeed", Kind::EditBox, 179, 0, 41, 40, true, kSign, kBlack, kCentred, false, nullptr, nullptr, false},
    {"signal", Kind::ProgressBar, 222, 2, 17, 120, true, kNone, kBlack, kCentred, false, nullptr},
    {"start_bt", Kind::PictureButton, 3, 133, 50, 50, true, kNone, kBlack, kCentred, false, nullptr},
    {"stop_bt", Kind::PictureButton, 64, 133, 50, 50, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label9", Kind::Label, 141, 128, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    {"close_bt", Kind::PictureButton, 129, 141, 42, 42, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label10", Kind::Label, 185, 128, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    {"savepos_bt", Kind::PictureButton, 186, 141, 42, 42, true, kNone, kBlack, kCentred, false, nullptr},
    // The held notice over the advice boxes (a section's result, a lost receiver, STOP's summary).
    {"notice", Kind::Panel, 3, 70, 119, 60, true, kNone, kBanner, kCentred, false, nullptr},
    {"noticeText", Kind::Label, 2, 1, 115, 58, true, {Face::Verdana, 12, true}, kBlack, kCentred, true, nullptr, "notice"},
    // The banner last, so that it slides over everything; its text fills it less a 1-unit margin.
    {"alert", Kind::Panel, 3, -70, 143, 70, true, kNone, kBanner, kCentred, false, nullptr},
    {"Label5", Kind::Label, 1, 1, 141, 68, true, {Face::Verdana, 13, false}, kBlack, kLeft, true, nullptr, "alert"},
}};

// Standing screens (a phone held upright) get an arrangement of their own: the same elements, the
// average and the status light much larger, exit away from save position.
const std::array<LayoutEntry, 30> kPortrait{{
    {"Shape1", Kind::RoundedShape, 3, 84, 214, 110, true, kNone, kNavy, kCentred, false, nullptr},
    {"Shape4", Kind::RoundedShape, 3, 240, 117, 40, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape3", Kind::RoundedShape, 3, 284, 117, 40, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape2", Kind::Shape, 221, 84, 19, 110, true, kNone, kWindowColour, kCentred, false, nullptr},
    {"Label3", Kind::Label, 3, 60, 214, 22, true, {Face::Tahoma, 16, true}, kNavy, kCentredTop, false, nullptr},
    {"Label1", Kind::Label, 3, 84, 214, 106, true, {Face::Impact, 92, true}, kWhite, kCentred, false, nullptr},
    {"Label11", Kind::Label, 5, 198, 44, 38, true, {Face::TimesRoman, 14, false}, kBlack, kLeftMiddle, true, nullptr},
    {"attvel", Kind::Label, 50, 196, 70, 42, true, {Face::Impact, 36, true}, kBlack, kCentred, false, nullptr},
    {"Label7", Kind::Label, 7, 242, 54, 36, false, {Face::TimesRoman, 14, false}, kPlum, kLeft, false, nullptr},
    {"sugg2min", Kind::Label, 62, 245, 56, 30, true, {Face::Impact, 28, false}, kPlum, kCentred, false, nullptr},
    {"Label8", Kind::Label, 7, 286, 54, 36, false, {Face::TimesRoman, 14, false}, kForest, kLeft, false, nullptr},
    {"sugg2km", Kind::Label, 62, 289, 56, 30, true, {Face::Impact, 28, false}, kForest, kCentred, false, nullptr},
    {"Label6", Kind::Label, 5, 2, 0, 0, false, {Face::TimesRoman, 14, false}, kBlack, kLeft, false, nullptr},
    {"Image2", Kind::Picture, 5, 20, 30, 30, true, kNone, kBlack, kCentred, false, "ledBlu"},
    {"Image1", Kind::Picture, 124, 204, 114, 114, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label2", Kind::Label, 50, 2, 0, 0, false, {Face::TimesRoman, 14, false}, kBlack, kLeft, false, nullptr},
    {"comport", Kind::EditBox, 48, 20, 30, 30, true, {Face::Tahoma, 14, false}, kBlack, kCentred, false, nullptr, nullptr, true, true},
    {"Image3", Kind::Picture, 160, 0, 58, 56, true, kNone, kBlack, kCentred, false, "cartello"},
    {"maxspeed", Kind::EditBox, 160, 0, 58, 56, true, {Face::Tahoma, 18, true}, kBlack, kCentred, false, nullptr, nullptr, false},
    {"signal", Kind::ProgressBar, 222, 85, 17, 108, true, kNone, kBlack, kCentred, false, nullptr},
    {"start_bt", Kind::PictureButton, 3, 340, 70, 70, true, kNone, kBlack, kCentred, false, nullptr},
    {"stop_bt", Kind::PictureButton, 82, 340, 70, 70, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label9", Kind::Label, 150, 428, 0, 0, false, {Face::TimesRoman, 14, false}, kBlack, kLeft, false, nullptr},
    {"close_bt", Kind::PictureButton, 188, 412, 44, 44, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label10", Kind::Label, 166, 328, 0, 0, false, {Face::TimesRoman, 11, false}, kBlack, kLeft, false, nullptr},
    {"savepos_bt", Kind::PictureButton, 168, 343, 56, 56, true, kNone, kBlack, kCentred, false, nullptr},
    {"notice", Kind::Panel, 3, 240, 117, 84, true, kNone, kBanner, kCentred, false, nullptr},
    {"noticeText", Kind::Label, 2, 1, 113, 82, true, {Face::Verdana, 14, true}, kBlack, kCentred, true, nullptr, "notice"},
    {"alert", Kind::Panel, 3, -70, 143, 70, true, kNone, kBanner, kCentred, false, nullptr},
    {"Label5", Kind::Label, 1, 1, 141, 68, true, {Face::Verdana, 13, false}, kBlack, kLeft, true, nullptr, "alert"},
}};

// Maps a face to an installed family name. Only Tahoma is looked up first; the other names are
// handed to Qt as they are, and its font matching picks a substitute if one is not installed.
QString family(Face face) {
    switch (face) {
        case Face::Tahoma:
            // Asked anew at each call, so fonts made after loadStandInFonts get Tahoma, while a
            // QFont made earlier keeps Liberation Sans.
            return QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                      : QStringLiteral("Liberation Sans");
        // The weight is not part of this name: it comes from FontSpec::bold, and sugg2min and
        // sugg2km use the face without it.
        case Face::Impact: return QStringLiteral("Liberation Sans Narrow");
        case Face::TimesRoman: return QStringLiteral("Liberation Serif");
        case Face::Verdana: return QStringLiteral("DejaVu Sans");
    }
    // The switch covers each Face; this return serves a value outside the enum, and the compiler,
    // which wants a result on every path.
    return QStringLiteral("DejaVu Sans");
}

}  // namespace

// The span views a table that lives as long as the program, so callers may keep pointers to its
// entries, as MainView's recolouring steps do. Adding, removing or renaming an element means
// changing both tables.
std::span<const LayoutEntry> mainWindowLayout(Arrangement arrangement) {
    return arrangement == Arrangement::Portrait ? std::span<const LayoutEntry>(kPortrait)
                                                : std::span<const LayoutEntry>(kLayout);
}

// A linear, case-sensitive search; with 30 entries and calls only when something is laid out or
// redrawn, no index is needed.
const LayoutEntry* layoutEntry(const QString& name, Arrangement arrangement) {
    for (const LayoutEntry& entry : mainWindowLayout(arrangement))
        if (name == QLatin1String(entry.name)) return &entry;
    // MainView::entryOf dereferences the result at once, so a name missing from one table would
    // crash as soon as that arrangement is used.
    return nullptr;
}

// The menu bar is not included: the caller adds its height, kMenuBarHeight in units or the bar's
// real height in pixels.
QSize clientSize(Arrangement arrangement) {
    return arrangement == Arrangement::Portrait ? QSize(kClientWidth, kPortraitClientHeight)
                                                : QSize(kClientWidth, kClientHeight);
}

// Rounds to the nearest pixel, halves away from zero: -70 units at 1.25 are -87.5 and become -88.
int scaled(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }

// The width and height are differences of scaled edges, so they can be a pixel off the scaled
// size.
QRect scaledRect(int left, int top, int width, int height, double scale) {
    // Both edges are scaled, so that neighbours stay neighbours at any factor.
    const int x = scaled(left, scale), y = scaled(top, scale);
    // Shape1 at scale 1.5: the left edge 3 becomes 5 and the right edge 88 becomes 132, so the
    // width is 127, where scaling 85 by itself would give 128. A width of 0 stays 0.
    return QRect(x, y, scaled(left + width, scale) - x, scaled(top + height, scale) - y);
}

// Sizes are set in pixels, not points, so that text grows with the boxes and not with the screen's
// reported resolution.
QFont scaledFont(const FontSpec& wanted, double scale) {
    QFont font(family(wanted.face));
    // 11 units at scale 2 give 22 pixels. The lower bound matters because Qt rejects a pixel size
    // of 0 or less.
    font.setPixelSize(std::max(1, scaled(wanted.pixelHeight, scale)));
    font.setBold(wanted.bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// QFontDatabase needs the QGuiApplication to exist, so this belongs after the application object
// is made and before the first scaledFont.
void loadStandInFonts() {
    static bool loaded = false;
    if (loaded) return;
    // Set before the files are tried: if they are absent, later calls do not look again, and
    // family() stays with Liberation Sans unless the system itself has Tahoma.
    loaded = true;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QLatin1String(file))) QFontDatabase::addApplicationFont(QLatin1String(file));
}

namespace {
// Rounds down to a multiple of 0.25: 2.093 times 4 is 8.37, which gives 2.0. The tiny addition
// keeps a value that should be exact from losing a whole step: 1.9999999999 still gives 2.0 and
// not 1.75.
double quarterStepBelow(double scale) { return std::floor(scale * 4.0 + 1e-9) / 4.0; }
}  // namespace

// Measures the landscape window only, since MainView uses the portrait arrangement in full screen
// alone, where it computes its own fit.
double largestFittingScale(QSize available) {
    const double across = static_cast<double>(available.width()) / kClientWidth;
    // The frame is in pixels and does not grow with the scale, so it comes off before the
    // division. On 800 × 480 this is 448 / 214 = 2.093, less than the 3.333 across. A height under
    // the allowance gives a negative figure, which both callers raise to their own minimum.
    const double down = static_cast<double>(available.height() - kFrameAllowance) / (kClientHeight + kMenuBarHeight);
    return std::min(across, down);
}

// On 800 × 480, four fifths of the height give 1.794, stepped down to 1.75; the touch scale lifts
// that to 2.0, and the fit of 2.093, stepped down to 2.0, allows it. On 1920 × 1080 the results
// are 4.0 wanted and 4.75 possible, so 4.0.
double defaultScale(QSize available) {
    const double fourFifths = quarterStepBelow(0.8 * available.height() / (kClientHeight + kMenuBarHeight));
    const double wanted = std::max(fourFifths, kTouchScale);
    // The fit is stepped down before the comparison, so the result is a quarter step whichever
    // side wins. The bound of 1 is applied last and so outranks the fit.
    return std::max(1.0, std::min(wanted, quarterStepBelow(largestFittingScale(available))));
}

// No quarter steps here: a wanted 3 on 800 × 480 becomes about 2.093, and a wanted 1.3 stays 1.3.
// The bound of 0.5 is applied last.
double scaleWithin(double wanted, QSize available) {
    return std::max(0.5, std::min(wanted, largestFittingScale(available)));
}

}  // namespace sectavel::qt
