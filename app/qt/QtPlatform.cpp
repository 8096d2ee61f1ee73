#include "app/qt/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "app/qt/Layout.h"
#include "app/qt/MainView.h"

namespace sectavel::qt {

namespace {
// Processes the window's events for the given time, sleeping while there are none.
void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
// Boxes in the window's units: the text as large as the window's own, buttons as tall as its
// smaller picture buttons are wide, so that a finger hits them at any scale.
constexpr FontSpec kBoxFont{Face::Tahoma, 13, false};
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 40;
// Room for the frame the window manager adds: its title bar above the box, its buttons beside the
// caption.
constexpr int kTitleBarAllowance = 32;
constexpr int kTitleButtonsAllowance = 120;

// The text as the program gave it, before it was broken into the box's lines.
constexpr const char* kWholeText = "wholeText";

// The box's own margins around its text, in pixels of the style (they do not follow the scale).
constexpr int kTextMargins = 64;

// The text with its lines broken between words so that none is wider than `width` pixels; a
// word wider than that stands on a line of its own.
QString brokenAt(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// The lights the driver reads, on the screen: the status picture and the blue LED.
QRect lightsOnScreen(const MainView& view) {
    QRect lights;
    for (const char* name : {"Image1", "Image2"}) {
        if (const QWidget* light = view.widget(name))
            lights |= QRect(light->mapToGlobal(QPoint(0, 0)), light->size());
    }
    return lights;
}

// A message box at the main window's scale, as wide as its caption needs, inside the main window's
// screen, and placed where it leaves the lights in sight: under them over the lower part of the
// main window, else beside the main window, else as low as the screen allows.
class WindowBox : public QMessageBox {
public:
    WindowBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, caption, text, buttons, owner), view_(dynamic_cast<MainView*>(owner)) {
        // A question that destroys or ends something waits for a deliberate Yes: Enter and
        // Escape answer No.
        if (button(QMessageBox::No)) {
            setDefaultButton(QMessageBox::No);
            setEscapeButton(QMessageBox::No);
        }
        setProperty(kWholeText, text);
        if (!view_) return;
        const QRect screen = screenArea();
        // The caption whole in the title bar: the box is at least as wide as it needs.
        captionWidth_ = std::min(QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 5 / 4 +
                                     kTitleButtonsAllowance,
                                 screen.width());
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addItem(new QSpacerItem(captionWidth_, 0, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        // The window's scale, or a smaller one where the box would not fit the screen.
        for (double scale = view_->scale();; scale -= 0.25) {
            setScale(text, std::max(0.5, scale));
            const QSize needed = layout() ? layout()->totalSizeHint() : sizeHint();
            if (scale <= 0.5 || (needed.height() + kTitleBarAllowance <= screen.height() &&
                                 needed.width() <= screen.width()))
                break;
        }
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box, and on a small screen breaks the text again
        if (!view_) return;
        keepLines();
        place();
    }
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (view_ && isVisible() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange))
            keepLines();
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        if (view_ && isVisible()) place();
    }

private:
    // The lines stay as broken in setScale: the box's own limit (a third of a small screen) would
    // break them again into a ragged column of single words.
    void keepLines() {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !label->wordWrap() || keeping_) return;
        keeping_ = true;
        label->setWordWrap(false);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout()->activate();
        setFixedSize(layout()->totalSizeHint());
        keeping_ = false;
    }

    void setScale(const QString& text, double scale) {
        setFont(scaledFont(kBoxFont, scale));
        for (QAbstractButton* shown : this->buttons())
            shown->setMinimumSize(scaled(kButtonWidth, scale), scaled(kButtonHeight, scale));
        // A long text breaks into lines at the main window's width (or the screen's, if narrower)
        // rather than at half the screen's, and only there: the box does not break them again.
        const int width = std::min(std::max(view_->width(), captionWidth_), screenArea().width());
        setText(brokenAt(text, QFontMetrics(font()), width - kTextMargins));
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setWordWrap(false);
        if (layout()) layout()->activate();
    }

    QRect screenArea() const {
        const QScreen* screen = view_->screen() ? view_->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }

    void place() {
        const QRect screen = screenArea();
        const QRect main = view_->frameGeometry();
        const QRect lights = lightsOnScreen(*view_);
        const int w = width(), h = height() + kTitleBarAllowance;
        QPoint at(main.center().x() - w / 2, lights.bottom() + 1);
        if (at.y() + h > screen.bottom() + 1) {
            if (main.right() + w <= screen.right()) {
                at = QPoint(main.right() + 1, main.top());
            } else if (main.left() - w >= screen.left()) {
                at = QPoint(main.left() - w, main.top());
            } else {
                at.setY(screen.bottom() + 1 - h);
            }
        }
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - w)));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - h)));
        move(at);
    }

    MainView* view_;
    int captionWidth_ = 0;
    bool keeping_ = false;
};

}  // namespace

void QtEventPump::processEvents() {
    if (sinceLast_.isValid()) {
        const qint64 left = kFrameMs - sinceLast_.elapsed();
        if (left > 0) processEventsFor(static_cast<int>(left));
    }
    QCoreApplication::processEvents();
    sinceLast_.start();
}

void QtClock::sleepMs(unsigned ms) { processEventsFor(static_cast<int>(ms)); }

Answer QtDialogs::message(const std::string& caption, const std::string& text, Buttons buttons) {
    const Answer unanswered = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    if (boxesEnded_) {
        writeInstead(text);
        return unanswered;
    }
    WindowBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                  buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner_);
    box.setWindowModality(Qt::WindowModal);
    const int chosen = show(box);
    if (buttons == Buttons::Ok || boxesEnded_) return unanswered;
    return chosen == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtDialogs::reportError(const std::string& text) {
    if (boxesEnded_) {
        writeInstead(text);
        return;
    }
    WindowBox box(QMessageBox::Critical, QStringLiteral("Sectavel"), QString::fromStdString(text), QMessageBox::Ok,
                  owner_);
    show(box);
}

int QtDialogs::show(QMessageBox& box) {
    open_.emplace_back(&box);
    const int chosen = box.exec();
    open_.erase(std::remove(open_.begin(), open_.end(), QPointer<QMessageBox>(&box)), open_.end());
    return chosen;
}

void QtDialogs::endWithoutBoxes() {
    if (boxesEnded_) return;
    boxesEnded_ = true;
    // Innermost first: each box's wait returns as its window goes.
    for (auto box = open_.rbegin(); box != open_.rend(); ++box) {
        if (!*box) continue;
        const QVariant whole = (*box)->property(kWholeText);
        writeInstead((whole.isValid() ? whole.toString() : (*box)->text()).toStdString());
        (*box)->done(QDialog::Rejected);
    }
}

void QtDialogs::writeInstead(const std::string& text) {
    if (text != lastNote_) note(text);  // a text already noted beside its box is not written twice
}

void QtDialogs::note(const std::string& text) {
    lastNote_ = text;
    std::fprintf(stderr, "sectavel: %s\n", text.c_str());
    std::fflush(stderr);
}

void QtDialogs::openPage(const std::filesystem::path& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

}  // namespace sectavel::qt
