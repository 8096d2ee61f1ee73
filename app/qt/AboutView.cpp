#include "app/qt/AboutView.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "app/qt/Layout.h"

namespace sectavel::qt {

namespace {
// The memo fills the window but for its bottom 20 units (190 of 210).
constexpr int kMemoHeight = 190;
constexpr int kWindowHeight = 210;
}  // namespace

AboutView::AboutView(TForm2& form, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), form_(form), mainWindow_(mainWindow), memo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromStdString(form_.Form2.caption()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = memo_->palette();
    palette.setColor(QPalette::Base, QColor(kAboutMemoBackground.r, kAboutMemoBackground.g, kAboutMemoBackground.b));
    palette.setColor(QPalette::Text, Qt::black);
    memo_->setPalette(palette);
    setFocusProxy(memo_);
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
    if (!isVisible()) resize(scaled(kClientWidth, scale_), scaled(kWindowHeight, scale_));
}

void AboutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The memo keeps its share of the window: 190 of 210 units, at whatever size the window has.
    memo_->setGeometry(0, 0, width(), height() * kMemoHeight / kWindowHeight);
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
        setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
        show();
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
