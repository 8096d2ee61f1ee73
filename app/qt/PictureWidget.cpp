#include "app/qt/PictureWidget.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

namespace sectavel::qt {

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PictureWidget::setPicture(const QString& name) {
    if (name != name_) {
        name_ = name;
        const QString path = QStringLiteral(":/pictures/") + name;
        if (QFile::exists(path)) {
            renderer_.load(path);
        } else {
            renderer_.load(QByteArray());
        }
    }
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (renderer_.isValid()) {
        renderer_.render(&painter, QRectF(rect()));
    } else if (!name_.isEmpty()) {
        // The picture is missing from this build: a plain box in a colour of its own.
        const auto hue = static_cast<int>(qHash(name_) % 360);
        painter.fillRect(rect(), QColor::fromHsv(hue, 90, 200));
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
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
    if (rect().contains(event->position().toPoint()) && onClick) onClick();
}

}  // namespace sectavel::qt
