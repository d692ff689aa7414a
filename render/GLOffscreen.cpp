#include "render/GLOffscreen.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace orbo::render {

GLOffscreen::GLOffscreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error_ = QStringLiteral("OpenGL needs a QGuiApplication");
        return;
    }
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create()) {
        error_ = QStringLiteral("no OpenGL context can be made on the '%1' platform%2")
                     .arg(QGuiApplication::platformName(), qEnvironmentVariableIsEmpty("DISPLAY")
                                                               ? QStringLiteral(" (DISPLAY is not set)")
                                                               : QString());
        return;
    }
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(context_->format());
    surface_->create();
    if (!surface_->isValid() || !context_->makeCurrent(surface_.get())) {
        error_ = QStringLiteral("the OpenGL context cannot be made current");
        return;
    }
    const QSurfaceFormat made = context_->format();
    const int version = made.majorVersion() * 10 + made.minorVersion();
    if (version < (context_->isOpenGLES() ? 30 : 33)) {
        error_ = QStringLiteral("OpenGL %1.%2 is too old (3.3 or ES 3.0 needed)")
                     .arg(made.majorVersion())
                     .arg(made.minorVersion());
        return;
    }
    QOpenGLFunctions* f = context_->functions();
    description_ = QStringLiteral("%1, %2").arg(reinterpret_cast<const char*>(f->glGetString(GL_RENDERER)),
                                                reinterpret_cast<const char*>(f->glGetString(GL_VERSION)));
}

GLOffscreen::~GLOffscreen() {
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) fbo_.reset();
}

bool GLOffscreen::bind(QSize size) {
    if (!isValid() || size.isEmpty()) return false;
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
    QImage image = fbo_->toImage(true);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void GLOffscreen::finish() {
    if (context_ && context_->makeCurrent(surface_.get())) context_->functions()->glFinish();
}

} // namespace orbo::render
