// An OpenGL context without a window, for tools and tests: a QOffscreenSurface with an
// OpenGL 3.3 core (or ES 3.0) context, a framebuffer of a chosen size, and the frame read
// back into an image. Needs a QGuiApplication whose platform can make GL contexts (xcb,
// or offscreen with DISPLAY set; both work under Xvfb with Mesa's llvmpipe).
//
//     GLOffscreen gl;
//     if (!gl.isValid()) { qWarning() << gl.error(); … use the raster canvas … }
//     gl.bind(QSize(1100, 620));      // context current, framebuffer bound
//     … draw …
//     QImage frame = gl.readBack();
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace orbo::render {

class GLOffscreen {
public:
    GLOffscreen();
    ~GLOffscreen();
    GLOffscreen(const GLOffscreen&) = delete;
    GLOffscreen& operator=(const GLOffscreen&) = delete;

    bool isValid() const { return error_.isEmpty(); }
    // Why no context could be made; empty when all is well.
    QString error() const { return error_; }
    // "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa 22.3.6" and the like.
    QString description() const { return description_; }

    // Makes the context current and binds a framebuffer of this size (with depth and
    // stencil), made anew when the size changes. False when that fails.
    bool bind(QSize size);
    // Waits for the GPU and returns the framebuffer's pixels, premultiplied ARGB.
    QImage readBack();
    // Waits until everything sent has been drawn.
    void finish();
    QOpenGLContext* context() const { return context_.get(); }

private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    QString error_;
    QString description_;
};

} // namespace orbo::render
