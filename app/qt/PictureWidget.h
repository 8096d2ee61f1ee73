#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

namespace sectavel::qt {

// Shows a named picture from the program's resources (":/pictures/<name>", SVG), rendered at the
// widget's size so that it is crisp at every scale. A name without a picture shows a plain box.
//
// A picture is rendered once per name, size and device pixel ratio, into a pixmap kept for the
// program's life (`renderedPicture`); a paint draws that pixmap. Setting the picture the widget
// already shows repaints nothing.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent = nullptr);

    void setPicture(const QString& name);
    const QString& pictureName() const { return name_; }
    // Drawn at this opacity over what lies behind (the night dims the pictures).
    void setOpacity(double opacity);

    // A picture button: down when pressed on it, up when released, click when released over it.
    // With the keyboard's focus, Space or Enter presses it the same way.
    std::function<void()> onDown, onUp, onClick;
    // Makes the picture a button the keyboard reaches (Tab) and presses (Space, Enter).
    void makeButton();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString name_;
    double opacity_ = 1.0;
    bool pressed_ = false;
    bool keyPressed_ = false;
};

// The picture `name` rendered at `size` (logical pixels) for a device pixel ratio of `ratio`:
// rendered at its first use, then kept. A null pixmap when the program has no such picture.
QPixmap renderedPicture(const QString& name, QSize size, qreal ratio);

// How many pictures have been rendered so far (each name, size and ratio once).
int picturesRendered();

}  // namespace sectavel::qt
