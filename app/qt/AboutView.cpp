#include "app/qt/AboutView.h"

#include <algorithm>

#include <QCloseEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>

#include "app/Texts.h"
#include "app/qt/Layout.h"

namespace sectavel::qt {

namespace {
constexpr int kWindowHeight = 210;
// Under the memo, a strip with the close button: as tall as the main window's exit button (42
// units), so that a finger hits it in a car at any scale, with a margin of 3 units around it.
constexpr int kButtonHeight = 42;
constexpr int kButtonWidth = 96;
constexpr int kMargin = 3;
constexpr int kStripHeight = kButtonHeight + 2 * kMargin;
}  // namespace

AboutView::AboutView(TForm2& form, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      form_(form),
      mainWindow_(mainWindow),
      memo_(new QPlainTextEdit(this)),
      closeButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromStdString(form_.Form2.caption()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Each help paragraph wraps at the window's width: read by scrolling down only, at any scale.
    memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = memo_->palette();
    palette.setColor(QPalette::Base, QColor(kAboutMemoBackground.r, kAboutMemoBackground.g, kAboutMemoBackground.b));
    palette.setColor(QPalette::Text, Qt::black);
    memo_->setPalette(palette);
    setFocusProxy(memo_);
    // The window's own ways back, also where it has no close box (full screen, a touch screen).
    closeButton_->setObjectName(QStringLiteral("closeAbout"));
    closeButton_->setFocusPolicy(Qt::NoFocus);
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    showText();
    setScale(1.0);
    for (Element* element : form_.elements()) element->setObserver(this);
    raises_ = form_.Form2.raiseCount();
    setVisible(false);
}

AboutView::~AboutView() {
    for (Element* element : form_.elements()) element->setObserver(nullptr);
}

void AboutView::setScale(double scale) {
    scale_ = scale;
    memo_->setFont(scaledFont({Face::Verdana, 11, false}, scale_));
    closeButton_->setFont(scaledFont({Face::Tahoma, 13, true}, scale_));
    if (!isVisible()) resize(scaled(kClientWidth, scale_), scaled(kWindowHeight, scale_));
    layOut();
}

void AboutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void AboutView::layOut() {
    // The memo fills the window above the strip; the button stands at the strip's right end, under
    // the main window's exit button when About lies over it.
    const int strip = std::min(height() / 2, scaled(kStripHeight, scale_));
    const int margin = scaled(kMargin, scale_);
    memo_->setGeometry(0, 0, width(), height() - strip);
    const int buttonWidth = std::min(width() - 2 * margin, scaled(kButtonWidth, scale_));
    closeButton_->setGeometry(width() - margin - buttonWidth, height() - strip + margin, buttonWidth,
                              strip - 2 * margin);
}

void AboutView::showText() {
    shownText_ = form_.Memo1.text();
    QString text = QString::fromStdString(form_.Memo1.text());
    text.remove(QLatin1Char('\r'));
    memo_->setPlainText(text);
    showCaret();
}

void AboutView::showCaret() {
    // The caret is a byte offset in the model's text (lines ended by CR LF).
    const std::string& text = form_.Memo1.text();
    QString before = QString::fromStdString(text.substr(0, form_.Memo1.caretPosition()));
    before.remove(QLatin1Char('\r'));
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(static_cast<int>(before.size()));
    memo_->setTextCursor(cursor);
    // The line of the caret at the top, as far as the text allows.
    memo_->verticalScrollBar()->setValue(cursor.blockNumber());
    memo_->ensureCursorVisible();
}

void AboutView::showWindow() {
    const WindowBounds& bounds = form_.Form2.bounds();
    if (form_.Form2.visible()) {
        closeButton_->setText(QString::fromUtf8(texts::kAboutClose.pick(form_.english())));
        if (mainWindow_ && mainWindow_->isFullScreen()) {
            // Over a full-screen main window About fills the screen as well, its close button on it.
            showFullScreen();
        } else {
            if (isFullScreen()) showNormal();
            setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
            show();
        }
        memo_->setFocus();
    } else {
        hide();
    }
    if (form_.Form2.raiseCount() != raises_) {
        raises_ = form_.Form2.raiseCount();
        raise();
        activateWindow();
    }
}

void AboutView::elementChanged(const Element& element) {
    if (&element == &form_.Memo1) {
        if (form_.Memo1.text() != shownText_) {
            showText();
        } else {
            showCaret();
        }
        return;
    }
    showWindow();
}

void AboutView::closeEvent(QCloseEvent* event) {
    event->ignore();
    form_.Close();
    if (mainWindow_) mainWindow_->activateWindow();
}

}  // namespace sectavel::qt
