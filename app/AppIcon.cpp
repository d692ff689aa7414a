/*
 * Draws the icon at six sizes from one drawing laid out on a 256-unit square and gathers them into
 * one QIcon, so each use can take the pixmap nearest its size.
 */
#include "app/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orbo {

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/256 lets every size share the same coordinates: at 16 pixels the factor is
    // 0.0625, so the 240-unit square becomes 15 pixels.
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 22, 26));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    QPainterPath wave(QPointF(36, 128));
    wave.cubicTo(60, 128, 66, 72, 88, 72);
    wave.cubicTo(110, 72, 112, 184, 128, 184);
    wave.cubicTo(144, 184, 150, 56, 170, 56);
    wave.cubicTo(190, 56, 196, 150, 220, 128);
    QLinearGradient gradient(36, 0, 220, 0);
    gradient.setColorAt(0, QColor(0x3a, 0x7b, 0xff));
    gradient.setColorAt(0.5, QColor(0xb4, 0x4c, 0xff));
    gradient.setColorAt(1, QColor(0xff, 0x5f, 0x7a));
    p.setBrush(Qt::NoBrush);
    // The same wave is stroked three times, widest and faintest first (22 units at 15 %, 14 at 30
    // %, then 7 fully opaque), so the sharp line sits on its own glow.
    for (auto [width, opacity] : {std::pair{22.0, 0.15}, std::pair{14.0, 0.3}, std::pair{7.0, 1.0}}) {
        p.setOpacity(opacity);
        p.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(wave);
    }
    return pixmap;
}

} // namespace

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace orbo
