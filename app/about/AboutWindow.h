#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/about/Memo.h"
#include "elements/WindowElements.h"

namespace sectavel {

// The version line, put in front of the help when the window is built.
inline constexpr const char* kAboutHeader = "Sectavel 1.7d\r\n";
// The marker of the English part; the memo scrolls to it when English is on.
inline constexpr const char* kEnglishMarker = "ENGLISH";
// Background of the help text: a light cream.
inline constexpr Rgb kAboutMemoBackground{255, 255, 230};

// The built-in help without the version line: subtitle, Italian part, English part, one
// paragraph a line, lines joined by CR LF.
std::string AboutHelpText();

// The About window as a model. Built hidden, with the version line already in front of the help;
// the text changes afterwards only by the credit of gantry data from OpenStreetMap. The view lays Memo1 over the window above its close button,
// read-only, no word wrap, scroll bars as needed, focused when the window opens.
class TForm2 {
public:
    TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    FormWindow Form2{"Form2", "About", WindowBounds{0, 0, 240, 210}};
    Memo Memo1{"Memo1"};

    // Every element, for a view to bind.
    std::vector<Element*> elements() { return {&Form2, &Memo1}; }

    // With gantry rows from OpenStreetMap in the list, the help ends with their credit
    // (kGantryDataCredit on a line of its own); without, it ends as built.
    void showGantryDataCredit(bool on);

    // Menu "About": with English on, scroll to the English part (caret just after the "E" of the
    // first "ENGLISH"); with Italian the caret stays where it was. Then lay the window over the
    // main window when its place is given, show it and bring it forward. Never throws: whatever
    // goes wrong simply ends the command.
    void Open(bool english, std::optional<WindowBounds> mainWindow = std::nullopt) noexcept;
    // The close box, the window's own close button and Escape: hides the window; the same window
    // serves the next opening.
    void Close();

    bool visible() const { return Form2.visible(); }
    // The language of the last opening, for the window's own close button.
    bool english() const { return english_; }

private:
    bool english_ = false;
};

}  // namespace sectavel
