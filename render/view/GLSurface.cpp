#include "render/view/GLSurface.h"

#include "render/Theme.h"
#include "render/view/DisplayView.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPainter>

namespace orbo {

GLStarter::GLStarter(QObject* parent) : QObject(parent) {}

GLStarter::~GLStarter() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
    // Made but never taken: its GL objects go with the context.
    if (gl_ && renderer_ && renderer_->isValid() && gl_->bind(QSize(1, 1))) renderer_->release();
}

bool GLStarter::threaded() {
    return QOpenGLContext::supportsThreadedOpenGL();
}

void GLStarter::start() {
    if (started_) return;
    started_ = true;
    gl_ = std::make_unique<render::GLOffscreen>(render::GLOffscreen::Deferred{});
    if (!threaded() || !render::GLOffscreen::surfaceOnAnyThread()) gl_->makeSurface();
    if (!threaded()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                bringUp();
                report();
            },
            Qt::QueuedConnection);
        return;
    }
    QThread* gui = thread();
    thread_ = QThread::create([this, gui] {
        bringUp();
        gl_->handOver(gui);
    });
    thread_->setObjectName(QStringLiteral("orbo-gl-start"));
    connect(thread_, &QThread::finished, this, &GLStarter::report);
    thread_->start();
}

void GLStarter::bringUp() {
    if (!gl_->makeContext()) {
        why_ = gl_->error();
        return;
    }
    auto renderer = std::make_unique<render::GLFrameRenderer>();
    QString why;
    if (!renderer->initialize(&why)) {
        why_ = why.isEmpty() ? QStringLiteral("the canvas cannot be set up") : why;
        return;
    }
    renderer->warmUp();
    renderer_ = std::move(renderer);
}

void GLStarter::report() {
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    if (renderer_)
        emit ready();
    else
        emit failed(why_.isEmpty() ? QStringLiteral("the canvas cannot be set up") : why_);
}

GLImageSurface::GLImageSurface(DisplayView& view, std::unique_ptr<render::GLOffscreen> gl,
                               std::unique_ptr<render::GLFrameRenderer> renderer)
    : QWidget(&view), view_(view), gl_(std::move(gl)), renderer_(std::move(renderer)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

GLImageSurface::~GLImageSurface() {
    if (gl_ && renderer_ && renderer_->isValid() && gl_->bind(QSize(1, 1))) renderer_->release();
}

void GLImageSurface::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const bool sameSize = !frame_.isNull() && frame_.size() == pixels;
    if (!broken_ && (!sameSize || view_.pictureDue())) {
        QString why = gl_ && renderer_ ? gl_->error() : QStringLiteral("the canvas was not set up");
        if (why.isEmpty() && !gl_->bind(pixels))
            why = QStringLiteral("no framebuffer of %1x%2").arg(pixels.width()).arg(pixels.height());
        if (why.isEmpty()) {
            view_.composeGL(*renderer_, pixels, ratio);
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
