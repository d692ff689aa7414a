/*
 * A slider widget that maps between its value and a knob position, with the knob's centre running
 * from knobRadius to the width minus knobRadius. Mouse presses and drags, and the arrow, Home and
 * End keys, all go through moveTo, which clamps the value, shows it and emits moved. setValue only
 * stores and repaints, so values set from code emit nothing.
 */
#include "render/view/ValueSlider.h"

#include "render/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orbo {

namespace {
constexpr double knobRadius = 7;
constexpr double trackHeight = 4;
const QColor track = QColor(255, 255, 255, 56);
} // namespace

ValueSlider::ValueSlider(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), value_(minimum) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ValueSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void ValueSlider::setDrawOpacity(double opacity) {
    if (opacity == drawOpacity_) return;
    drawOpacity_ = opacity;
    update();
}

double ValueSlider::fraction() const {
    // A range with no width, or a NaN or infinite value, draws the knob at the left end; otherwise
    // value 25 in 0..100 gives 0.25.
    if (!(maximum_ > minimum_) || !std::isfinite(value_)) return 0;
    return std::clamp((value_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
}

double ValueSlider::valueAt(double x) const {
    const double span = width() - 2 * knobRadius;
    // The inverse of the drawing: in a 120-wide widget the span is 106, so x = 60 gives (60 − 7) /
    // 106 = 0.5, the middle of the range; a widget no wider than two radii always gives the
    // minimum.
    const double f = span > 0 ? std::clamp((x - knobRadius) / span, 0.0, 1.0) : 0.0;
    return minimum_ + f * (maximum_ - minimum_);
}

void ValueSlider::moveTo(double value) {
    value = std::clamp(value, minimum_, maximum_);
    setValue(value);
    emit moved(value);
}

void ValueSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity_);
    const double cy = height() / 2.0;
    const double left = knobRadius, right = width() - knobRadius;
    const double x = left + fraction() * (right - left);
    // The track reaches half its height past each end, so its rounded caps sit under the knob's
    // centre at the extremes.
    const QRectF whole(left - trackHeight / 2, cy - trackHeight / 2, right - left + trackHeight, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(whole, trackHeight / 2, trackHeight / 2);
    painter.setBrush(render::Theme::qcolor(render::Theme::accent));
    // The filled part runs from the track's start to the knob's centre.
    painter.drawRoundedRect(QRectF(whole.left(), whole.top(), x - whole.left(), trackHeight), trackHeight / 2,
                            trackHeight / 2);
    painter.setBrush(QColor(236, 236, 240));
    painter.setPen(QPen(QColor(0, 0, 0, 90), 0.5));
    painter.drawEllipse(QPointF(x, cy), knobRadius - 0.5, knobRadius - 0.5);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(render::Theme::qcolor(render::Theme::accentLine, 0.8), 1.5));
        painter.drawEllipse(QPointF(x, cy), knobRadius + 0.5, knobRadius + 0.5);
    }
}

void ValueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    moveTo(valueAt(event->position().x()));
}

void ValueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) moveTo(valueAt(event->position().x()));
}

void ValueSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) dragging_ = false;
}

void ValueSlider::keyPressEvent(QKeyEvent* event) {
    const double step = (maximum_ - minimum_) / 100.0;
    // Keys step from the value clamped into the range, or from the minimum when it is not finite;
    // with range 0..1 each press moves it by 0.01.
    const double from = std::clamp(std::isfinite(value_) ? value_ : minimum_, minimum_, maximum_);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return moveTo(from - step);
    case Qt::Key_Right:
    case Qt::Key_Up:
        return moveTo(from + step);
    case Qt::Key_Home:
        return moveTo(minimum_);
    case Qt::Key_End:
        return moveTo(maximum_);
    default:
        QWidget::keyPressEvent(event);
    }
}

void ValueSlider::wheelEvent(QWheelEvent* event) {
    event->ignore(); // the panel scrolls; a setting never changes under a passing wheel
}

} // namespace orbo
