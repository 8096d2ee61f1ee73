#pragma once

#include <QWidget>

#include <string>

#include "app/about/AboutWindow.h"
#include "elements/WindowElements.h"

class QPlainTextEdit;
class QPushButton;

namespace sectavel::qt {

// The About window on screen: the help text read-only, without word wrap, with scroll bars in
// both directions when needed, and under it a close button a finger can hit. The model places it,
// shows it, raises it and scrolls it; the close box, the close button and Escape hide it through
// the model, so the same window serves the next opening. Over a full-screen main window it fills
// the screen too.
class AboutView : public QWidget, public ElementObserver {
public:
    AboutView(TForm2& form, QWidget* mainWindow);
    ~AboutView() override;
    AboutView(const AboutView&) = delete;
    AboutView& operator=(const AboutView&) = delete;

    void setScale(double scale);
    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* closeButton() const { return closeButton_; }

    void elementChanged(const Element& element) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText();
    void showCaret();
    void showWindow();
    void layOut();

    TForm2& form_;
    QWidget* mainWindow_;
    QPlainTextEdit* memo_;
    QPushButton* closeButton_;
    double scale_ = 1.0;
    unsigned raises_ = 0;
    std::string shownText_;
};

}  // namespace sectavel::qt
