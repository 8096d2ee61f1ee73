#include "app/qt/Layout.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <array>
#include <cmath>

namespace sectavel::qt {

namespace {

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
constexpr FontSpec kNone{Face::Verdana, 11, false};
constexpr FontSpec kBox{Face::Tahoma, 11, false};  // what is typed into an edit box

// Shapes first (they lie behind), then the elements in the window's order.
const std::array<LayoutEntry, 30> kLayout{{
    {"Shape1", Kind::RoundedShape, 3, 16, 85, 53, true, kNone, kNavy, kCentred, false, nullptr},
    {"Shape4", Kind::RoundedShape, 5, 70, 117, 29, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape3", Kind::RoundedShape, 5, 101, 117, 29, true, kNone, kWhite, kCentred, false, nullptr},
    {"Shape2", Kind::Shape, 221, 1, 19, 122, true, kNone, kWindowColour, kCentred, false, nullptr},
    {"Label3", Kind::Label, 3, 1, 117, 16, true, {Face::Tahoma, 11, true}, kNavy, kCentredTop, false, nullptr},
    {"Label1", Kind::Label, 3, 16, 85, 45, true, {Face::Impact, 40, true}, kWhite, kCentred, false, nullptr},
    {"Label11", Kind::Label, 90, 14, 33, 30, true, kCaption, kBlack, kLeftMiddle, true, nullptr},
    {"attvel", Kind::Label, 90, 44, 77, 65, false, {Face::Verdana, 13, true}, kBlack, kLeft, false, nullptr},
    {"Label7", Kind::Label, 8, 70, 48, 29, false, kCaption, kPlum, kLeft, false, nullptr},
    {"sugg2min", Kind::Label, 64, 72, 55, 21, true, {Face::Impact, 21, false}, kPlum, kCentred, false, nullptr},
    {"Label8", Kind::Label, 9, 100, 52, 29, false, kCaption, kForest, kLeft, false, nullptr},
    {"sugg2km", Kind::Label, 64, 104, 55, 21, true, {Face::Impact, 21, false}, kForest, kCentred, false, nullptr},
    {"Label6", Kind::Label, 128, 0, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    {"Image2", Kind::Picture, 129, 13, 21, 21, true, kNone, kBlack, kCentred, false, "ledBlu"},
    {"Image1", Kind::Picture, 129, 41, 88, 88, true, kNone, kBlack, kCentred, false, nullptr},
    {"Label2", Kind::Label, 156, 0, 0, 0, false, kCaption, kBlack, kLeft, false, nullptr},
    {"comport", Kind::EditBox, 156, 14, 18, 18, true, kBox, kBlack, kCentred, false, nullptr, nullptr, true, true},
    {"Image3", Kind::Picture, 179, 0, 41, 40, true, kNone, kBlack, kCentred, false, "cartello"},
    // The limit sits inside the road sign: no frame.
    {"maxspeed", Kind::EditBox, 187, 11, 24, 17, true, kBox, kBlack, kCentred, false, nullptr, nullptr, false},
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

QString family(Face face) {
    switch (face) {
        case Face::Tahoma:
            return QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                      : QStringLiteral("Liberation Sans");
        case Face::Impact: return QStringLiteral("Liberation Sans Narrow");
        case Face::TimesRoman: return QStringLiteral("Liberation Serif");
        case Face::Verdana: return QStringLiteral("DejaVu Sans");
    }
    return QStringLiteral("DejaVu Sans");
}

}  // namespace

std::span<const LayoutEntry> mainWindowLayout() { return kLayout; }

const LayoutEntry* layoutEntry(const QString& name) {
    for (const LayoutEntry& entry : kLayout)
        if (name == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

int scaled(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }

QRect scaledRect(int left, int top, int width, int height, double scale) {
    // Both edges are scaled, so that neighbours stay neighbours at any factor.
    const int x = scaled(left, scale), y = scaled(top, scale);
    return QRect(x, y, scaled(left + width, scale) - x, scaled(top + height, scale) - y);
}

QFont scaledFont(const FontSpec& wanted, double scale) {
    QFont font(family(wanted.face));
    font.setPixelSize(std::max(1, scaled(wanted.pixelHeight, scale)));
    font.setBold(wanted.bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void loadStandInFonts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QLatin1String(file))) QFontDatabase::addApplicationFont(QLatin1String(file));
}

double defaultScale(int availableHeight) {
    const double fit = 0.8 * availableHeight / (kClientHeight + kMenuBarHeight);
    return std::max(1.0, std::floor(fit * 4.0) / 4.0);
}

}  // namespace sectavel::qt
