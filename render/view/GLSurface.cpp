/*
 * Brings up the OpenGL canvas and draws the view's pictures with it. GLStarter makes the offscreen
 * context and renderer, either on a worker thread that hands the context to the GUI thread or in a
 * queued call on the GUI thread; report() then emits ready or failed. The view takes both from it
 * and builds a GLImageSurface. Each paint composes a new picture when one is due or the pixel size
 * changed, copies the framebuffer into the window's image or a copy of its own, and ends with the
 * view's frameDone.
 */
#include "render/view/GLSurface.h"

#include "render/Theme.h"
#include "render/view/DisplayView.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace orbo {

GLStarter::GLStarter(QObject* parent) : QObject(parent) {}

GLStarter::~GLStarter() {
    // Waits for the worker first, so bringUp never touches gl_ or renderer_ after they are
    // destroyed.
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
    // The surface is made here on the GUI thread whenever the work stays here or the surface
    // cannot be made on another thread.
    if (!threaded() || !render::GLOffscreen::surfaceOnAnyThread()) gl_->makeSurface();
    if (!threaded()) {
        // Queued, so ready or failed arrives after start() has returned, never inside it.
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
        // The context goes to the GUI thread before the worker ends, so report() finds it usable
        // there.
        gl_->handOver(gui);
    });
    thread_->setObjectName(QStringLiteral("orbo-gl-start"));
    // finished is emitted from the worker, so report() runs later on this object's thread.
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
    // renderer_ is set only when every step succeeded; report() reads its presence as success.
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

void GLImageSurface::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // A changed pixel size forces a new picture even when none is due: at ratio 2, a resize to
    // 800x600 needs a 1600x1200 framebuffer.
    if (!broken_ && (drawnSize_ != pixels || view_.pictureDue())) {
        QString why = gl_ && renderer_ ? gl_->error() : QStringLiteral("the canvas was not set up");
        if (why.isEmpty() && !gl_->bind(pixels))
            why = QStringLiteral("no framebuffer of %1x%2").arg(pixels.width()).arg(pixels.height());
        if (why.isEmpty()) {
            view_.composeGL(*renderer_, pixels, ratio);
            drawnSize_ = pixels;
            ++framesDrawn_;
        } else {
            // broken_ stops all later drawing, so failed is emitted at most once.
            broken_ = true;
            drawnSize_ = {};
            emit failed(why);
        }
    }
    QPainter painter(this);
    if (drawnSize_.isEmpty()) {
        painter.fillRect(rect(), render::Theme::qcolor(render::Theme::bg));
    } else if (readIntoWindow(painter, event->region(), ratio)) {
        frame_ = {}; // the framebuffer keeps the picture for the next repaint
    } else {
        // The window's image is not one to read into: a frame of our own, drawn into it.
        if (frameOf_ != framesDrawn_ || frame_.isNull()) {
            frame_ = gl_->readBack();
            frame_.setDevicePixelRatio(ratio);
            frameOf_ = framesDrawn_;
        }
        painter.drawImage(QPointF(0, 0), frame_);
    }
    painter.end();
    // Called on every paint, new picture or not, so the view can schedule the next frame.
    view_.frameDone();
}

bool GLImageSurface::readIntoWindow(QPainter& painter, const QRegion& region, qreal ratio) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    // This widget's pixels in the window's image: moved by whole pixels and scaled by the ratio.
    const QTransform m = painter.deviceTransform();
    // Only a pure scale equal to the ratio plus a translation maps widget pixels onto framebuffer
    // pixels; anything else falls back to frame_.
    if (m.type() > QTransform::TxScale || m.m11() != ratio || m.m22() != ratio) return false;
    const QPoint origin(qRound(m.dx()), qRound(m.dy()));
    if (QPointF(origin) != QPointF(m.dx(), m.dy())) return false;
    const QRect frame(QPoint(0, 0), drawnSize_);
    for (const QRect& r : region) {
        // At ratio 1.5, a region rect (10,5) of 3x3 becomes (15,7.5) of 4.5x4.5, aligned outward
        // to (15,7) of 5x5, then clipped to the frame.
        const QRect pixels =
            QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect() & frame;
        if (!pixels.isEmpty() &&
            !gl_->readInto(*static_cast<QImage*>(device), pixels, origin + pixels.topLeft()))
            return false;
    }
    return true;
}

} // namespace orbo
