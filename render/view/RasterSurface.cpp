/*
 * Paints the picture for a DisplayView without OpenGL: the view composes each frame into a kept
 * image at device-pixel size, and the surface copies that image to the screen and reports the
 * frame done.
 */
#include "render/view/RasterSurface.h"

#include "render/view/DisplayView.h"

#include <QPainter>

namespace orbo {

RasterSurface::RasterSurface(DisplayView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void RasterSurface::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const bool sameSize = !frame_.isNull() && frame_.size() == pixels;
    QPainter painter(this);
    // The image is rebuilt when the pixel size changes (a resize or a new ratio) or when the view
    // says a picture is due; other paints show the kept frame again.
    if (!sameSize || view_.pictureDue()) {
        // Drawn at the screen's own pixel size (HiDPI), the canvas scaled by the ratio.
        if (!sameSize) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        view_.composeRaster(frame_, ratio);
        frame_.setDevicePixelRatio(ratio);
    }
    painter.drawImage(QPointF(0, 0), frame_);
    painter.end();
    // Reported after every paint, including one that reused the old frame.
    view_.frameDone();
}

} // namespace orbo
