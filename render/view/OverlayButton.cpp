#include "render/view/OverlayButton.h"

#include "render/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace orbo {

namespace {
const QColor litFill = QColor::fromRgbF(0.49f, 0.30f, 1.00f);
const QColor unlitFill = QColor::fromRgbF(0, 0, 0, 0.55f);
const QColor outline = QColor::fromRgbF(0.61f, 0.43f, 1.00f, 0.8f);
} // namespace

OverlayButton::OverlayButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    QFont f = font();
    f.setPixelSize(fontPixels);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setText(label);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus); // a plain button: clicking it leaves the keyboard where it was
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OverlayButton::setLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
}

void OverlayButton::setState(const QString& label, bool lit) {
    if (text() != label) {
        setText(label);
        updateGeometry();
    }
    setLit(lit);
}

QSize OverlayButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * padX, metrics.height() + 2 * padY};
}

void OverlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the edge of the shape, so the shape sits half a pixel in.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(shape, radius, radius);
    painter.fillPath(pill, lit_ ? litFill : unlitFill);
    if (isDown()) painter.fillPath(pill, QColor(255, 255, 255, 30));
    painter.setPen(QPen(outline, 1));
    painter.drawPath(pill);
    painter.setPen(lit_ ? QColor(Qt::white) : render::Theme::qcolor(render::Theme::text));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace orbo
