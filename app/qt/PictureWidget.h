#pragma once

#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include <functional>

namespace sectavel::qt {

// Shows a named picture from the program's resources (":/pictures/<name>", SVG), rendered at the
// widget's size so that it is crisp at every scale. A name without a picture shows a plain box.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent = nullptr);

    void setPicture(const QString& name);
    const QString& pictureName() const { return name_; }
    bool hasPicture() const { return renderer_.isValid(); }

    // A picture button: down when pressed on it, up when released, click when released over it.
    std::function<void()> onDown, onUp, onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString name_;
    QSvgRenderer renderer_;
    bool pressed_ = false;
};

}  // namespace sectavel::qt
