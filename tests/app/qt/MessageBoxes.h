#pragma once

// What the window tests share about the boxes the window opens: pictures kept to be looked at,
// and an answerer that notes each box and presses its default button.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace sectavel::qt {

// With SECTAVEL_SHOTS naming a folder, a test keeps pictures of what it showed there, to be looked at.
inline void keepShot(QWidget& widget, const std::string& name) {
    const char* folder = std::getenv("SECTAVEL_SHOTS");
    if (folder && *folder) widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Answers every message box that opens with its default button and notes "caption|text".
class BoxAnswerer {
public:
    BoxAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible()) continue;
                // The text as the program gave it, before the box broke it into lines.
                const QVariant whole = box->property("wholeText");
                seen.push_back((box->windowTitle() + QLatin1Char('|') + (whole.isValid() ? whole.toString() : box->text()))
                                   .toStdString());
                if (onBox) onBox(*box);
                box->defaultButton() ? box->defaultButton()->click() : box->accept();
            }
        });
        timer_.start();
    }
    std::vector<std::string> seen;
    std::function<void(QMessageBox&)> onBox;  // looks at each box before it is answered

private:
    QTimer timer_;
};

}  // namespace sectavel::qt
