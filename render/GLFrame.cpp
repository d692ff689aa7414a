/*
 * Draws the display view's frame with OpenGL. composeFrameGL is the per-frame entry: for the off
 * style it copies a cached image of the off text into place through drawOffFrame; for any other
 * style it clears a GLCanvas over the renderer's backend and lets drawStylePicture draw the
 * picture, logging the frame's cost when asked. GLFrameRenderer owns the backend plus the off
 * frame's texture and framebuffer, all tied to the context that was current at initialize. warmUp
 * runs once after a successful initialize, and release must run with that same context current.
 */
#include "render/GLFrame.h"

#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <cmath>
#include <ctime>

namespace orbo::render {

// Per frame, the drawing thread's processor time for building the picture (our geometry and
// canvas code) and for handing it to the driver: "build 1.234 ms, run 0.567 ms".
Q_LOGGING_CATEGORY(lcGLCost, "orbo.render.gl.cost", QtWarningMsg)

namespace {

// Processor time of the calling thread alone, in milliseconds, so time spent waiting or in other
// threads is not counted.
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds folded into one value: 2 s and 500000 ns give 2000.5 ms.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

} // namespace

GLFrameRenderer::GLFrameRenderer() = default;

GLFrameRenderer::~GLFrameRenderer() = default;

bool GLFrameRenderer::initialize(QString* error) {
    QString why;
    const bool ok = backend_.initialize(why);
    // The reason is copied out only on failure, and only when the caller passed somewhere to put
    // it.
    if (!ok && error) *error = why;
    return ok;
}

void GLFrameRenderer::release() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // GL names can be deleted only with a context current, and only once a texture has been made;
    // otherwise there is nothing to delete.
    if (context && offTexture_) {
        QOpenGLExtraFunctions* f = context->extraFunctions();
        f->glDeleteFramebuffers(1, &offFbo_);
        f->glDeleteTextures(1, &offTexture_);
    }
    // Zeroed in every case, so the next drawOffFrame sees no texture and builds the off frame
    // again.
    offTexture_ = offFbo_ = 0;
    offFrame_ = {};
    backend_.release();
}

void GLFrameRenderer::warmUp() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !isValid()) return;
    // A small target is enough: only the first use of each program and state matters, not the
    // pixel count.
    const QSize size(96, 64);
    QOpenGLExtraFunctions* f = context->extraFunctions();
    GLuint fbo = 0, color = 0, depth = 0;
    f->glGenFramebuffers(1, &fbo);
    f->glGenRenderbuffers(1, &color);
    f->glGenRenderbuffers(1, &depth);
    f->glBindRenderbuffer(GL_RENDERBUFFER, color);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width(), size.height());
    f->glBindRenderbuffer(GL_RENDERBUFFER, depth);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    {
        GLCanvas gl(backend_, size, 1.0);
        Canvas& canvas = gl;
        gl.clear(Theme::bg);
        Path band;
        band.moveTo({4, 30});
        for (int i = 1; i <= 22; ++i)
            band.lineTo({4.0 + 4 * i, 30 + 14 * std::sin(0.7 * i)});
        for (int i = 22; i >= 0; --i)
            band.lineTo({4.0 + 4 * i, 34 + 10 * std::sin(0.5 * i)});
        band.close();
        Path ring;
        ring.addEllipse({20, 10, 40, 40});
        const LinearGradient gradient =
            LinearGradient::evenly({Color{0.2, 0.5, 1, 0.8}, Color{1, 0.4, 0.6, 0.6}}, {0, 0}, {96, 0});
        // A strip of surface between two rows of points, and lines along them.
        const Point grid[] = {{8, 8},  {30, 4},  {52, 9},  {74, 5},  {90, 10},
                              {8, 22}, {30, 26}, {52, 20}, {74, 27}, {90, 21}};
        const PatchMesh::Patch patches[] = {{0, 1, 0, 4, Color{0.7, 0.5, 0.9, 1}},
                                            {0, 1, 0, 2, Color{0.5, 0.8, 0.6, 0.6}}};
        const LineBatch::Line lines[] = {{0, 5, Color{1, 0.8, 0.5, 0.7}, 1.8},
                                         {5, 5, Color{1, 1, 1, 0.3}, 1.2}};
        // Every operation is drawn under both blend modes, because each mode is a separate state
        // the driver may compile for.
        for (BlendMode blend : {BlendMode::Normal, BlendMode::PlusLighter}) {
            canvas.setBlendMode(blend);
            canvas.fillPatches(PatchMesh{grid, 5, patches, 0.8, true});
            canvas.strokeLines(LineBatch{grid, lines, LineCap::Round, LineJoin::Round});
            canvas.fill(band, Color{0.9, 0.6, 0.3, 0.7});
            canvas.fill(band, gradient, FillRule::EvenOdd);
            canvas.fill(ring, gradient);
            canvas.stroke(band, gradient, StrokeStyle{2.5, LineCap::Round, LineJoin::Round, 10});
            canvas.stroke(ring, Color{1, 1, 1, 0.5}, 0.8);
            canvas.save();
            canvas.addFilter(GlowFilter{Color{0.3, 0.8, 1, 0.9}, 6});
            canvas.stroke(band, Color{0.6, 0.9, 1, 0.8},
                          StrokeStyle{1.5, LineCap::Round, LineJoin::Round, 10});
            canvas.restore();
            canvas.save();
            canvas.clip(ring);
            canvas.setOpacity(0.6);
            canvas.beginLayer();
            canvas.fill(band, Color{0.4, 0.9, 0.5, 1});
            canvas.endLayer();
            canvas.restore();
            canvas.save();
            canvas.addFilter(BlurFilter{3});
            canvas.fill(ring, Color{0.8, 0.3, 0.9, 0.5});
            canvas.restore();
        }
        gl.finish();
    }
    // Waits until the driver has actually run the work, so its compiling happens here and not in
    // the first real frame.
    f->glFinish();
    // The warm-up framebuffer is unbound before its objects are deleted.
    f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f->glDeleteFramebuffers(1, &fbo);
    f->glDeleteRenderbuffers(1, &color);
    f->glDeleteRenderbuffers(1, &depth);
}

void GLFrameRenderer::drawOffFrame(QSize pixelSize, qreal devicePixelRatio) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || pixelSize.isEmpty()) return;
    QOpenGLExtraFunctions* f = context->extraFunctions();
    // Text is drawn as the raster frame draws it, once per size, and copied in.
    if (offFrame_.size() != pixelSize || offRatio_ != devicePixelRatio || !offTexture_) {
        QImage frame(pixelSize, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(devicePixelRatio);
        frame.fill(Theme::qcolor(Theme::bg));
        {
            QPainter painter(&frame);
            // The painter works in canvas units: 2200×1240 pixels at ratio 2 give a 1100×620
            // rectangle. The scope ends the painter before the image is copied.
            paintOffText(painter, QRectF(QPointF(0, 0), QSizeF(pixelSize) / devicePixelRatio));
        }
        offFrame_ = frame;
        offRatio_ = devicePixelRatio;
        // Rows from the bottom, bytes R, G, B, A.
        const QImage upload = frame.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored();
        if (!offTexture_) {
            f->glGenTextures(1, &offTexture_);
            f->glGenFramebuffers(1, &offFbo_);
        }
        GLint drawFbo = 0;
        // The draw binding is read here and restored below, so the caller's target framebuffer
        // stays bound.
        f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        f->glBindTexture(GL_TEXTURE_2D, offTexture_);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, upload.width(), upload.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, upload.constBits());
        f->glBindTexture(GL_TEXTURE_2D, 0);
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, offFbo_);
        f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offTexture_, 0);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    }
    // The read binding is saved and restored around the copy; only the draw binding is the
    // caller's target.
    GLint drawFbo = 0, readFbo = 0;
    f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    f->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, offFbo_);
    const int w = pixelSize.width(), h = pixelSize.height();
    // A 1:1 copy of the whole texture, which has the same pixel size as the target, so nearest
    // sampling loses nothing.
    f->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
}

KnobWaveStyle composeFrameGL(GLFrameRenderer& renderer, QSize pixelSize, qreal devicePixelRatio, double t,
                             const PictureSources& sources, const PictureSettings& settings,
                             PictureState& state) {
    // A ratio of zero or less is taken as 1, so the divisions below never divide by zero or flip
    // sign.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (settings.style == KnobWaveStyle::off) {
        renderer.drawOffFrame(pixelSize, ratio);
        // The style's bookkeeping as the raster frame does it (nothing is drawn for off).
        GLCanvas canvas(renderer.backend(), pixelSize, ratio);
        return drawStylePicture(canvas, {pixelSize.width() / ratio, pixelSize.height() / ratio}, t, sources,
                                settings, state);
    }
    // Timing is measured only when debug output for the cost category is on; otherwise the clock
    // is never read.
    const bool cost = lcGLCost().isDebugEnabled();
    const double start = cost ? threadMs() : 0;
    GLCanvas canvas(renderer.backend(), pixelSize, ratio);
    canvas.clear(Theme::bg);
    const KnobWaveStyle style = drawStylePicture(
        canvas, {pixelSize.width() / ratio, pixelSize.height() / ratio}, t, sources, settings, state);
    // Build time runs up to the end of drawStylePicture; run time is what finish spends handing
    // the work to the driver.
    const double built = cost ? threadMs() : 0;
    canvas.finish();
    if (cost)
        qCDebug(lcGLCost, "build %.3f ms, run %.3f ms, %d draws", built - start, threadMs() - built,
                renderer.backend().drawCalls());
    return style;
}

} // namespace orbo::render
