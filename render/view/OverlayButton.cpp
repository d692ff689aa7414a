#include "render/view/OverlayButton.h"

#include "render/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbo {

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
        if (!labels_.contains(label)) updateGeometry();
        update();
    }
    setLit(lit);
}

void OverlayButton::setLabels(const QStringList& labels) {
    labels_ = labels;
    updateGeometry();
}

QSize OverlayButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(text());
    for (const QString& label : labels_)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    return {widest + 2 * padX, metrics.height() + 2 * padY};
}

void OverlayButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void OverlayButton::paintEvent(QPaintEvent*) {
    using namespace render;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the edge of the shape, so the shape sits half a pixel in.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(shape, radius, radius);
    painter.fillPath(pill, lit_ ? Theme::qcolor(Theme::accent) : QColor::fromRgbF(0, 0, 0, 0.55f));
    if (isDown()) painter.fillPath(pill, QColor(255, 255, 255, 30));
    // Keyboard focus (a button of the settings panel) brightens the outline.
    painter.setPen(QPen(Theme::qcolor(Theme::accentLine, hasFocus() ? 1.0 : 0.8), hasFocus() ? 1.5 : 1));
    painter.drawPath(pill);
    painter.setPen(lit_ ? QColor(Qt::white) : Theme::qcolor(Theme::text));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace orbo
