#pragma once

#include <cstdint>
#include <string>

namespace sectavel {

// Tiny window elements that hold the program's visible state. The Qt view binds a real widget
// to each; tests and the headless replay read them directly. Every change notifies the
// element's observer (if any) after the value has changed.

class Element;

class ElementObserver {
public:
    virtual ~ElementObserver() = default;
    virtual void elementChanged(const Element& element) = 0;
};

class Element {
public:
    explicit Element(std::string name) : name_(std::move(name)) {}
    virtual ~Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& name() const { return name_; }
    void setObserver(ElementObserver* observer) { observer_ = observer; }

    bool visible() const { return visible_; }
    void setVisible(bool on) { set(visible_, on); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { set(enabled_, on); }

protected:
    template <typename T>
    void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        notify();
    }
    void notify() {
        if (observer_) observer_->elementChanged(*this);
    }

private:
    std::string name_;
    ElementObserver* observer_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kBlack{0, 0, 0};

class Label : public Element {
public:
    explicit Label(std::string name, std::string text = {}, Rgb color = kBlack)
        : Element(std::move(name)), text_(std::move(text)), color_(color) {}
    const std::string& text() const { return text_; }
    void setText(const std::string& text) { set(text_, text); }
    Rgb color() const { return color_; }
    void setColor(Rgb color) { set(color_, color); }

private:
    std::string text_;
    Rgb color_;
};

// A picture element showing a named picture. load() always loads (and notifies), even when the
// same name is shown already; callers that want to skip a reload compare names first.
class Picture : public Element {
public:
    using Element::Element;
    const std::string& imageName() const { return imageName_; }
    void load(const std::string& imageName) {
        imageName_ = imageName;
        ++loads_;
        notify();
    }
    std::uint64_t loadCount() const { return loads_; }

private:
    std::string imageName_;
    std::uint64_t loads_ = 0;
};

class EditBox : public Element {
public:
    using Element::Element;
    const std::string& text() const { return text_; }
    void setText(const std::string& text) {
        if (text == text_) return;
        ++revision_;
        set(text_, text);
    }
    // Grows with every change of the text, by the user or the program.
    std::uint64_t revision() const { return revision_; }

private:
    std::string text_;
    std::uint64_t revision_ = 0;
};

// A vertical progress bar; positions outside the range are clamped as a real bar does.
class ProgressBar : public Element {
public:
    ProgressBar(std::string name, int min, int max) : Element(std::move(name)), min_(min), max_(max) {}
    int position() const { return position_; }
    void setPosition(std::int64_t position);
    int min() const { return min_; }
    int max() const { return max_; }

private:
    int min_, max_;
    int position_ = 0;
};

class MenuItem : public Element {
public:
    MenuItem(std::string name, std::string caption) : Element(std::move(name)), caption_(std::move(caption)) {}
    const std::string& caption() const { return caption_; }
    bool checked() const { return checked_; }
    void setChecked(bool on) { set(checked_, on); }
    // Redraws the check mark; the model has nothing to redraw, the view does on notification.
    void refresh() { notify(); }

private:
    std::string caption_;
    bool checked_ = false;
};

class Panel : public Element {
public:
    Panel(std::string name, int left, int top, int width, int height)
        : Element(std::move(name)), left_(left), top_(top), width_(width), height_(height) {}
    int left() const { return left_; }
    int top() const { return top_; }
    void setTop(int top) { set(top_, top); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int left_, top_, width_, height_;
};

// A timer's settings; whoever runs the event loop fires it (Qt in the window, the scheduler in
// the replay). enabled/disabled is the element's enabled state.
class Timer : public Element {
public:
    Timer(std::string name, unsigned intervalMs) : Element(std::move(name)), interval_(intervalMs) {
        setEnabled(false);
    }
    unsigned interval() const { return interval_; }
    void setInterval(unsigned ms) { set(interval_, ms); }

private:
    unsigned interval_;
};

}  // namespace sectavel
