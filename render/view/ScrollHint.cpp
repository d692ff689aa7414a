#include "render/view/ScrollHint.h"

#include "render/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orbo {

ScrollHint::ScrollHint(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
    setObjectName(edge == Edge::top ? QStringLiteral("moreAbove") : QStringLiteral("moreBelow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(hintHeight);
    hide();
}

void ScrollHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bottom = edge_ == Edge::bottom;
    // Over the panel's translucent black: the rows fade out toward the edge.
    QLinearGradient fade(0, bottom ? 0 : hintHeight, 0, bottom ? hintHeight : 0);
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, 215));
    painter.fillRect(rect().adjusted(1, 0, -1, 0), fade);
    // A chevron 10 points wide near the edge, pointing out of the panel.
    const double cx = width() / 2.0, tip = bottom ? hintHeight - 6.5 : 6.5, back = bottom ? tip - 5 : tip + 5;
    QPainterPath chevron;
    chevron.moveTo(cx - 5, back);
    chevron.lineTo(cx, tip);
    chevron.lineTo(cx + 5, back);
    painter.setPen(
        QPen(render::Theme::qcolor(render::Theme::muted), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

} // namespace orbo
