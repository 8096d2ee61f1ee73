#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <span>

namespace sectavel::qt {

// The main window's layout in logical units: a client area of 240 × 190 under the menu bar,
// drawn at a scale factor (fonts included).
inline constexpr int kClientWidth = 240;
inline constexpr int kClientHeight = 190;
inline constexpr int kMenuBarHeight = 20;  // the outer height is 210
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

// Every entry, in drawing order (later entries lie over earlier ones).
std::span<const LayoutEntry> mainWindowLayout();
const LayoutEntry* layoutEntry(const QString& name);

// A face at a pixel height times the scale (never below 1 pixel).
QFont scaledFont(const FontSpec& wanted, double scale);
QRect scaledRect(int left, int top, int width, int height, double scale);
int scaled(int units, double scale);

// Registers the stand-in fonts that fontconfig does not know (Wine's Tahoma); safe to call twice.
void loadStandInFonts();

// The largest scale, in quarter steps and at least 1, whose window (menu bar included) fits
// about 80 % of the available screen height.
double defaultScale(int availableHeight);

}  // namespace sectavel::qt
