// A continuous horizontal slider over a closed range of doubles: a thin track, violet up to
// the value, and a round knob. Press or drag anywhere on it to set the value; the arrow keys
// move it by a hundredth of the range. The wheel is left to the scrolling panel around it.
#pragma once

#include <QWidget>

namespace orbo {

class ValueSlider : public QWidget {
    Q_OBJECT
public:
    ValueSlider(double minimum, double maximum, QWidget* parent = nullptr);

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double value() const { return value_; }
    // Shows the value (clamped to the range for drawing); emits nothing.
    void setValue(double value);

    // Draws the whole slider at this opacity (a dimmed row).
    void setDrawOpacity(double opacity);

    // The value at a horizontal position in the widget.
    double valueAt(double x) const;

    QSize sizeHint() const override { return {120, 20}; }
    QSize minimumSizeHint() const override { return {40, 20}; }

signals:
    // The user moved the slider to value.
    void moved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double fraction() const;
    void moveTo(double value);

    const double minimum_;
    const double maximum_;
    double value_;
    double drawOpacity_ = 1.0;
    bool dragging_ = false;
};

} // namespace orbo
