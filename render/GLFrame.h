// The frame of the display view drawn with OpenGL: window background, then the picture of
// the chosen style through the OpenGL canvas, or the "off" text. The renderer keeps the GL
// objects of one context; make one per context, after the context exists.
//
// In a QOpenGLWindow / QOpenGLWidget (format: OpenGL 3.3 core or ES 3.0, depth 24,
// stencil 8, no multisampling):
//
//     void initializeGL() override {
//         QString why;
//         if (!renderer_.initialize(&why)) { qWarning() << why; … fall back to raster … }
//     }
//     void paintGL() override {          // the target framebuffer is bound
//         const QSize pixels = size() * devicePixelRatioF();
//         composeFrameGL(renderer_, pixels, devicePixelRatioF(), t, sources, settings, state_);
//         … status line and controls on top, with QPainter …
//     }
//     ~View() { makeCurrent(); renderer_.release(); doneCurrent(); }
#pragma once

#include "render/StylePicture.h"
#include "render/canvas/gl/GLBackend.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace orbo::render {

class GLFrameRenderer {
public:
    GLFrameRenderer();
    ~GLFrameRenderer();
    GLFrameRenderer(const GLFrameRenderer&) = delete;
    GLFrameRenderer& operator=(const GLFrameRenderer&) = delete;

    // With the context current: builds programs and buffers. False, with the reason, when
    // the context cannot draw the pictures; nothing else may be called then.
    bool initialize(QString* error = nullptr);
    bool isValid() const { return backend_.isValid(); }
    // With the context current, before the context goes away.
    void release();

    gl::GLBackend& backend() { return backend_; }

    // With the context current: draws a small picture off screen that uses each of the
    // canvas's programs in the states the pictures put them in, so that the driver compiles
    // its code for them now (Mesa's software renderer compiles on first use, which would
    // otherwise hold up the first frames).
    void warmUp();

    // The "off" frame (background and text) into the bound framebuffer.
    void drawOffFrame(QSize pixelSize, qreal devicePixelRatio);

private:
    gl::GLBackend backend_;
    QImage offFrame_;
    qreal offRatio_ = 0;
    unsigned offTexture_ = 0, offFbo_ = 0;
};

// One frame into the framebuffer bound now (`pixelSize` device pixels, canvas units of
// `devicePixelRatio` pixels): cleared to Theme::bg, the settings' style drawn through the
// OpenGL canvas, or the "off" text. Returns the style drawn. Does not wait for the GPU.
KnobWaveStyle composeFrameGL(GLFrameRenderer& renderer, QSize pixelSize, qreal devicePixelRatio, double t,
                             const PictureSources& sources, const PictureSettings& settings,
                             PictureState& state);

} // namespace orbo::render
