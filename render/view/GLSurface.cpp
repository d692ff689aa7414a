#include "render/view/GLSurface.h"

#include "render/Theme.h"
#include "render/view/DisplayView.h"

#include <QPainter>
#include <optional>

namespace orbo {

bool glAvailable(QString* why) {
    static const std::optional<QString> problem = []() -> std::optional<QString> {
        const render::GLOffscreen probe;
        if (probe.isValid()) return std::nullopt;
        return probe.error();
    }();
    if (problem && why) *why = *problem;
    return !problem;
}

GLImageSurface::GLImageSurface(DisplayView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

GLImageSurface::~GLImageSurface() {
    if (gl_ && renderer_.isValid() && gl_->bind(QSize(1, 1))) renderer_.release();
}

void GLImageSurface::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const bool sameSize = !frame_.isNull() && frame_.size() == pixels;
    if (!broken_ && (!sameSize || view_.pictureDue())) {
        if (!gl_) gl_ = std::make_unique<render::GLOffscreen>();
        QString why = gl_->error();
        if (why.isEmpty() && !gl_->bind(pixels))
            why = QStringLiteral("no framebuffer of %1x%2").arg(pixels.width()).arg(pixels.height());
        if (why.isEmpty() && !renderer_.isValid() && !renderer_.initialize(&why) && why.isEmpty())
            why = QStringLiteral("the canvas cannot be set up");
        if (why.isEmpty()) {
            view_.composeGL(renderer_, pixels, ratio);
            frame_ = gl_->readBack();
            frame_.setDevicePixelRatio(ratio);
        } else {
            broken_ = true;
            emit failed(why);
        }
    }
    QPainter painter(this);
    if (frame_.isNull())
        painter.fillRect(rect(), render::Theme::qcolor(render::Theme::bg));
    else
        painter.drawImage(QPointF(0, 0), frame_);
    painter.end();
    view_.frameDone();
}

} // namespace orbo
