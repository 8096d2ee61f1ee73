/*
 * Draws SVG resources as cached pixmaps in a widget that can also act as a button. A paint asks
 * renderedPicture for the widget's current size and pixel ratio, so a resize or a move to another
 * screen simply selects a different cache entry. The cache and its counter are shared by all the
 * widgets and have no lock, so they belong to the window thread. Mouse and keyboard each keep
 * their own pressed flag, and a completed press from either runs onDown, onUp and onClick in that
 * order.
 */
#include "app/qt/PictureWidget.h"

#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <tuple>

namespace sectavel::qt {
namespace {

QString picturePath(const QString& name) {
    return QStringLiteral(":/pictures/") + name;
}

struct PictureKey {
    QString name;
    QSize size;
    qreal ratio;
    bool operator==(const PictureKey& other) const {
        return std::tie(name, size, ratio) == std::tie(other.name, other.size, other.ratio);
    }
};

// Hashes the same three fields that operator== compares; the two must change together, or equal
// keys would miss each other.
size_t qHash(const PictureKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.name, key.size.width(), key.size.height(), key.ratio);
}

// Rendered pictures for the program's life: a few dozen names, sizes and ratios at most (the
// window's pictures at its scale, and again after a change of scale or screen).
QHash<PictureKey, QPixmap>& renderedPictures() {
    static QHash<PictureKey, QPixmap> pictures;
    return pictures;
}

int renderCount = 0;

}  // namespace

QPixmap renderedPicture(const QString& name, QSize size, qreal ratio) {
    const PictureKey key{name, size, ratio};
    auto& pictures = renderedPictures();
    if (const auto found = pictures.constFind(key); found != pictures.cend()) return *found;

    QPixmap pixmap;
    const QString path = picturePath(name);
    QSvgRenderer renderer;
    if (!size.isEmpty() && QFile::exists(path) && renderer.load(path) && renderer.isValid()) {
        // Device pixels, rounded: 25 by 25 at a ratio of 1.5 gives 37.5, so 38 by 38. Once the
        // ratio is set on the pixmap the painter works in logical pixels, so the picture is
        // rendered into the unscaled size.
        pixmap = QPixmap((QSizeF(size) * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        ++renderCount;
    }
    // A failed load is stored too, as a null pixmap, so later paints at this size do not look for
    // the resource again.
    pictures.insert(key, pixmap);
    return pixmap;
}

int picturesRendered() {
    return renderCount;
}

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PictureWidget::setPicture(const QString& name) {
    if (name == name_) return;
    name_ = name;
    update();
}

void PictureWidget::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (name_.isEmpty()) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    const QPixmap picture = renderedPicture(name_, size(), devicePixelRatioF());
    if (!picture.isNull()) {
        painter.drawPixmap(QPointF(0, 0), picture);
    } else {
        // The picture is missing from this build: a plain box in a colour of its own.
        const auto hue = static_cast<int>(qHash(name_) % 360);
        painter.fillRect(rect(), QColor::fromHsv(hue, 90, 200));
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        // The button the keyboard would press: a dotted frame inside its edge.
        QPen pen(palette().color(QPalette::WindowText), std::max(1.0, width() / 25.0), Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A widget 100 pixels wide gets a pen of 4, and its frame's centre line runs 4 pixels
        // inside the edge; below 25 pixels the pen stays at 1.
        const double inset = pen.widthF();
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

void PictureWidget::makeButton() {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureWidget::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!press || !onClick) return QWidget::keyPressEvent(event);
    // A held key repeats its press; the repeats are swallowed here so that onDown runs once.
    if (event->isAutoRepeat() || keyPressed_) return;
    keyPressed_ = true;
    if (onDown) onDown();
}

void PictureWidget::keyReleaseEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!press || !keyPressed_ || event->isAutoRepeat()) return QWidget::keyReleaseEvent(event);
    // Cleared before the callbacks: if one of them moves the focus away, focusOutEvent finds no
    // key down and does not run onUp again.
    keyPressed_ = false;
    if (onUp) onUp();
    if (onClick) onClick();
}

void PictureWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PictureWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (keyPressed_) {  // the focus left with the key down: the button comes up, nothing runs
        keyPressed_ = false;
        if (onUp) onUp();
    }
    update();
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onClick) return QWidget::mousePressEvent(event);
    pressed_ = true;
    if (onDown) onDown();
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (onUp) onUp();
    // A release outside the widget still brings the button up but does not click, so a press can
    // be abandoned by dragging off.
    if (rect().contains(event->position().toPoint()) && onClick) onClick();
}

}  // namespace sectavel::qt
