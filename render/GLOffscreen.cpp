#include "render/GLOffscreen.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orbo::render {

void preferOneDriverThread() {
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "1");
}

void tuneAllocatorForFrames() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
#endif
}

GLOffscreen::GLOffscreen() : GLOffscreen(Deferred{}) {
    if (isValid()) makeContext();
}

GLOffscreen::GLOffscreen(Deferred) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        error_ = QStringLiteral("OpenGL needs a QGuiApplication");
}

bool GLOffscreen::makeSurface() {
    if (!isValid() || surface_) return isValid();
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(requestedFormat());
    surface_->create();
    if (!surface_->isValid()) error_ = QStringLiteral("no offscreen OpenGL surface can be made");
    return isValid();
}

bool GLOffscreen::surfaceOnAnyThread() {
    // GLX gives the surface a pbuffer of its own; elsewhere it may be a hidden window, which
    // belongs to the GUI thread.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") ||
           (platform == QLatin1String("offscreen") && !qEnvironmentVariableIsEmpty("DISPLAY"));
}

QSurfaceFormat GLOffscreen::requestedFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

bool GLOffscreen::makeContext() {
    if (!isValid() || context_ || !makeSurface()) return isValid() && context_;
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(requestedFormat());
    if (!context_->create()) {
        error_ = QStringLiteral("no OpenGL context can be made on the '%1' platform%2")
                     .arg(QGuiApplication::platformName(), qEnvironmentVariableIsEmpty("DISPLAY")
                                                               ? QStringLiteral(" (DISPLAY is not set)")
                                                               : QString());
        return false;
    }
    if (!context_->makeCurrent(surface_.get())) {
        error_ = QStringLiteral("the OpenGL context cannot be made current");
        return false;
    }
    const QSurfaceFormat made = context_->format();
    const int version = made.majorVersion() * 10 + made.minorVersion();
    if (version < (context_->isOpenGLES() ? 30 : 33)) {
        error_ = QStringLiteral("OpenGL %1.%2 is too old (3.3 or ES 3.0 needed)")
                     .arg(made.majorVersion())
                     .arg(made.minorVersion());
        return false;
    }
    QOpenGLFunctions* f = context_->functions();
    description_ = QStringLiteral("%1, %2").arg(reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)),
                                                reinterpret_cast<const char*>(f->glGetString(GL_VERSION)));
    return true;
}

void GLOffscreen::handOver(QThread* thread) {
    if (context_) {
        context_->doneCurrent();
        context_->moveToThread(thread);
    }
    if (surface_) surface_->moveToThread(thread);
}

GLOffscreen::~GLOffscreen() {
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) fbo_.reset();
}

bool GLOffscreen::bind(QSize size) {
    if (!isValid() || !context_ || size.isEmpty()) return false;
    if (!context_->makeCurrent(surface_.get())) return false;
    if (!fbo_ || fbo_->size() != size) {
        fbo_.reset();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setInternalTextureFormat(0x8058); // GL_RGBA8
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size, format);
        if (!fbo_->isValid()) {
            fbo_.reset();
            return false;
        }
    }
    fbo_->bind();
    context_->functions()->glViewport(0, 0, size.width(), size.height());
    return true;
}

QImage GLOffscreen::readBack() {
    if (!fbo_ || !context_->makeCurrent(surface_.get())) return {};
    if (context_->isOpenGLES())
        return fbo_->toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The pixels go straight into one of two images that take turns: the caller keeps the
    // last frame while the next is read, and a frame allocates nothing (a full-screen image
    // is 8 MB, and converting it was a second one). An image the caller still shares is
    // copied on write instead, which stays correct.
    readIndex_ ^= 1;
    QImage& image = readImages_[readIndex_];
    const QSize size = fbo_->size();
    if (image.size() != size) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    QOpenGLExtraFunctions* f = context_->extraFunctions();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_->handle());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Packed as 0xAARRGGBB words, which is QImage's ARGB32 on either byte order.
    f->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.bits());
    image.mirror(false, true); // rows come from the bottom
    return image;
}

namespace {

// Rows come from the bottom: swapped in place, top for bottom.
void flipRows(uchar* first, qsizetype stride, qsizetype rowBytes, int rows) {
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(first + top * stride, first + top * stride + rowBytes, first + bottom * stride);
}

} // namespace

bool GLOffscreen::readInto(QImage& target, QRect from, QPoint to) {
    if (!fbo_ || context_->isOpenGLES()) return false;
    const QImage::Format format = target.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
    // Writing into a shared image would detach it, and the pixels would land in a copy.
    if (!target.isDetached() || target.bytesPerLine() % 4 != 0) return false;
    if (from.isEmpty() || !QRect(QPoint(0, 0), fbo_->size()).contains(from) ||
        !target.rect().contains(QRect(to, from.size())))
        return false;
    if (!context_->makeCurrent(surface_.get())) return false;
    const qsizetype stride = target.bytesPerLine();
    uchar* first = target.bits() + to.y() * stride + qsizetype(to.x()) * 4;
    QOpenGLExtraFunctions* f = context_->extraFunctions();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_->handle());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
    // Packed as 0xAARRGGBB words: QImage's (A)RGB32 on either byte order. The frame is opaque,
    // so an RGB32 target gets the 0xff its unused byte must hold.
    f->glReadPixels(from.x(), fbo_->height() - from.y() - from.height(), from.width(), from.height(), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, first);
    f->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    flipRows(first, stride, qsizetype(from.width()) * 4, from.height());
    return true;
}

void GLOffscreen::finish() {
    if (context_ && context_->makeCurrent(surface_.get())) context_->functions()->glFinish();
}

} // namespace orbo::render
