/*
 * Shows a modal pad on which a number is changed by buttons and then confirmed or dropped. ask()
 * builds the pad on the stack, runs it and returns the number as text; each step button goes
 * through step(), which keeps limit_ within 0 to 9999 and the label in line with it.
 */
#include "app/qt/LimitPad.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/Texts.h"
#include "app/qt/Layout.h"
#include "common/NumberText.h"

namespace sectavel::qt {

namespace {
constexpr int kMaximumLimit = 9999;  // the limit box takes four digits
constexpr int kButtonSize = 40;      // units: 80 pixels at the touch scale
}  // namespace

LimitPad::LimitPad(QWidget* owner, const std::string& limitText, bool english, double scale)
    : QDialog(owner), shown_(new QLabel(this)) {
    setObjectName(QStringLiteral("LimitPad"));
    setWindowTitle(QString::fromUtf8(texts::kLimitPadCaption.pick(english).c_str()));
    const auto parsed = parseWholeNumber(limitText);
    // Text that is not a whole number starts the pad at 0, and a number above the maximum starts
    // at 9999.
    limit_ = parsed ? std::clamp<int>(*parsed, 0, kMaximumLimit) : 0;
    shown_->setObjectName(QStringLiteral("limit"));
    shown_->setAlignment(Qt::AlignCenter);
    shown_->setFont(scaledFont({Face::Impact, 32, true}, scale));
    shown_->setMinimumWidth(scaled(3 * kButtonSize, scale));
    auto* grid = new QGridLayout(this);
    const QFont buttonFont = scaledFont({Face::Tahoma, 16, true}, scale);
    const auto button = [&](const QString& text, const char* name) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        made->setFont(buttonFont);
        made->setMinimumSize(scaled(kButtonSize, scale), scaled(kButtonSize, scale));
        // Buttons in a QDialog are auto-default otherwise, and Enter would press whichever step
        // button has the focus instead of OK.
        made->setAutoDefault(false);
        return made;
    };
    const std::pair<int, const char*> steps[] = {{-10, "minus10"}, {-1, "minus1"}, {1, "plus1"}, {10, "plus10"}};
    int column = 0;
    for (const auto& [by, name] : steps) {
        // The sign is written separately from the absolute value, so that -10 shows the true minus
        // sign, U+2212, and not a hyphen.
        QPushButton* made = button((by > 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + QString::number(std::abs(by)), name);
        // The amount is copied into the handler, since the loop variable is gone by the time a
        // click arrives.
        connect(made, &QPushButton::clicked, this, [this, by = by] { step(by); });
        grid->addWidget(made, 1, column++);
    }
    grid->addWidget(shown_, 0, 0, 1, 4);
    QPushButton* ok = button(QStringLiteral("OK"), "ok");
    QPushButton* cancel = button(QString::fromUtf8(texts::kLimitPadCancel.pick(english).c_str()), "cancel");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(cancel, 2, 0, 1, 2);
    grid->addWidget(ok, 2, 2, 1, 2);
    // Adds nothing, but writes the starting limit into the label.
    step(0);
}

void LimitPad::step(int by) {
    // Steps stop at the ends and are not remembered: from 5, minus 10 gives 0, and plus 10 then
    // gives 10.
    limit_ = std::clamp(limit_ + by, 0, kMaximumLimit);
    shown_->setText(QString::number(limit_));
}

std::optional<std::string> LimitPad::ask(QWidget* owner, const std::string& limitText, bool english, double scale) {
    LimitPad pad(owner, limitText, english, scale);
    // Set before exec(), which would otherwise make the pad modal to the whole application and not
    // just to its owner's window.
    pad.setWindowModality(Qt::WindowModal);
    // exec() runs its own event loop, so the program's timers go on while the pad is open. Escape
    // and closing the window count as Cancel.
    if (pad.exec() != QDialog::Accepted) return std::nullopt;
    return std::to_string(pad.limit());
}

}  // namespace sectavel::qt
