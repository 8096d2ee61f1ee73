#include "app/about/AboutWindow.h"

#include "common/Attribution.h"

#include <algorithm>

namespace sectavel {

void Memo::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    caret_ = std::min(caret_, text_.size());
    notify();
}

void Memo::setCaretPosition(std::size_t offset) {
    set(caret_, std::min(offset, text_.size()));
}

TForm2::TForm2() {
    Form2.setVisible(false);
    Memo1.setText(std::string(kAboutHeader) + AboutHelpText());
}

void TForm2::showGantryDataCredit(bool on) {
    const std::string line = std::string("\r\n") + kGantryDataCredit;
    const std::string& text = Memo1.text();
    const bool shown = text.ends_with(line);
    if (on && !shown) Memo1.setText(text + line);
    if (!on && shown) Memo1.setText(text.substr(0, text.size() - line.size()));
}

void TForm2::Open(bool english, std::optional<WindowBounds> mainWindow) noexcept {
    english_ = english;
    try {
        if (english) {
            const auto at = Memo1.text().find(kEnglishMarker);
            if (at != std::string::npos) Memo1.setCaretPosition(at + 1);
        }
        if (mainWindow) Form2.setBounds(*mainWindow);
        Form2.setVisible(true);
        Form2.raise();
    } catch (...) {
        // The window is a help page: a failure to show it is not worth troubling the driver.
    }
}

void TForm2::Close() {
    Form2.setVisible(false);
}

}  // namespace sectavel
