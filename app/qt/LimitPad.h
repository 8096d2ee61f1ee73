#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLabel;

namespace sectavel::qt {

// The speed limit set with a finger: the limit in large digits between buttons that take or add
// 10 and 1, and OK and Cancel, all of a finger's size at the window's scale. Opened by a tap on the
// road sign, where no keyboard may be at hand.
class LimitPad : public QDialog {
public:
    LimitPad(QWidget* owner, const std::string& limitText, bool english, double scale);

    // The limit chosen, as text; nothing when the pad was cancelled.
    static std::optional<std::string> ask(QWidget* owner, const std::string& limitText, bool english, double scale);

    int limit() const { return limit_; }
    void step(int by);

private:
    int limit_;
    QLabel* shown_;
};

}  // namespace sectavel::qt
