#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "elements/WindowElements.h"

namespace sectavel {

// A multi-line, read-only text box with a caret. The caret is a byte offset into the UTF-8 text,
// always between 0 and the text's size; the view scrolls so that the caret is in sight.
class Memo : public Element {
public:
    using Element::Element;
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    std::size_t caretPosition() const { return caret_; }
    void setCaretPosition(std::size_t offset);

private:
    std::string text_;
    std::size_t caret_ = 0;
};

// A top-level window: its place, its size, whether it is shown. raise() asks the view to bring
// the window to the foreground; it changes nothing in the model but is told to the observer.
struct WindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

class FormWindow : public Element {
public:
    FormWindow(std::string name, std::string caption, WindowBounds bounds)
        : Element(std::move(name)), caption_(std::move(caption)), bounds_(bounds) {}
    const std::string& caption() const { return caption_; }
    const WindowBounds& bounds() const { return bounds_; }
    void setBounds(const WindowBounds& bounds) { set(bounds_, bounds); }
    void raise() {
        ++raises_;
        notify();
    }
    unsigned raiseCount() const { return raises_; }

private:
    std::string caption_;
    WindowBounds bounds_;
    unsigned raises_ = 0;
};

}  // namespace sectavel
