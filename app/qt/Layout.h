#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <span>

namespace sectavel::qt {

// The main window's layout in logical units: a client area of 240 × 190 under the menu bar,
// drawn at a scale factor (fonts included).
inline constexpr int kClientWidth = 240;
inline constexpr int kClientHeight = 190;
// The menu bar is 24 units tall, so that its menus open under a finger (48 pixels) at the scale a
// small screen gets; the outer height is 214.
inline constexpr int kMenuBarHeight = 24;
// Room for the frame the window manager draws around the window (its title bar), in pixels.
inline constexpr int kFrameAllowance = 32;
// The smallest control a finger must hit is 24 units across (the port box, the menu bar): at this
// scale it is 48 pixels, 9 mm on a 7-inch screen of 800 × 480.
inline constexpr double kTouchScale = 2.0;
inline const QColor kWindowColour{222, 206, 198};

// The faces of the layout and the free fonts that stand in for them on Linux.
enum class Face {
    Tahoma,       // Wine's Tahoma (fonts-wine, metric-compatible), else Liberation Sans
    Impact,       // Liberation Sans Narrow Bold (fonts-liberation): a heavy condensed face for digits
    TimesRoman,   // Liberation Serif (fonts-liberation2, metric-compatible with Times New Roman)
    Verdana,      // DejaVu Sans (fonts-dejavu-core: Verdana's widths, near enough)
};

struct FontSpec {
    Face face;
    int pixelHeight;
    bool bold;
};

enum class Kind { Label, RoundedShape, Shape, Picture, EditBox, ProgressBar, Panel, PictureButton };

// One entry of the table: an element of the window (or a shape drawn behind the elements).
struct LayoutEntry {
    const char* name;
    Kind kind;
    int left, top, width, height;  // a label that is not fixed sizes itself to its text
    bool fixed;                    // a label keeps its box
    FontSpec font;
    QColor colour;                 // text colour, or the fill of a shape or panel
    Qt::Alignment alignment;
    bool wordWrap;
    const char* picture;           // the picture shown when the element has none of its own
    const char* inside = nullptr;  // the entry whose widget holds this one; nothing: the window
    bool framed = true;            // an edit box draws its frame
    bool firstFocus = false;       // the edit box that has the keyboard when the window opens
};

// The window's arrangements: the one of 240 × 190, and one for a standing full screen (a phone held
// upright), 240 × 456, with the same elements, the average and the status light much larger.
enum class Arrangement { Landscape, Portrait };
inline constexpr int kPortraitClientHeight = 456;

// Every entry, in drawing order (later entries lie over earlier ones).
std::span<const LayoutEntry> mainWindowLayout(Arrangement arrangement = Arrangement::Landscape);
const LayoutEntry* layoutEntry(const QString& name, Arrangement arrangement = Arrangement::Landscape);
// The client area of an arrangement, in units.
QSize clientSize(Arrangement arrangement);

// A face at a pixel height times the scale (never below 1 pixel).
QFont scaledFont(const FontSpec& wanted, double scale);
QRect scaledRect(int left, int top, int width, int height, double scale);
int scaled(int units, double scale);

// Registers the stand-in fonts that fontconfig does not know (Wine's Tahoma); safe to call twice.
void loadStandInFonts();

// The scale a window gets on a screen whose free area is `available` pixels: in quarter steps and
// at least 1, about four fifths of the screen's height where that is large enough for a finger,
// else as large as the screen allows up to the touch scale; never wider or taller than the
// screen (the frame's title bar included).
double defaultScale(QSize available);
// A scale asked for (the command line, the settings file) brought within the screen: at most the
// largest scale whose window fits the free area; at least 0.5.
double scaleWithin(double wanted, QSize available);
// The largest scale at which the window, menu bar and frame included, fits the free area.
double largestFittingScale(QSize available);

}  // namespace sectavel::qt
