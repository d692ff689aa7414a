#include "render/GLFrame.h"

#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <ctime>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orbo::render {

// Per frame, the drawing thread's processor time for building the picture (our geometry and
// canvas code) and for handing it to the driver: "build 1.234 ms, run 0.567 ms".
Q_LOGGING_CATEGORY(lcGLCost, "orbo.render.gl.cost", QtWarningMsg)

namespace {

double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Mesa's software rasteriser (llvmpipe, the GL of machines without a GPU) builds each
// frame's work in memory it allocates and frees again; glibc hands those megabytes back to
// the kernel on every frame and takes them back page by page, a tenth of a busy frame.
// Freed memory is kept for reuse instead (up to 256 MiB), for the whole process.
void keepFreedMemory() {
#ifdef __GLIBC__
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)done;
#endif
}

} // namespace

GLFrameRenderer::GLFrameRenderer() = default;

GLFrameRenderer::~GLFrameRenderer() = default;

bool GLFrameRenderer::initialize(QString* error) {
    QString why;
    const bool ok = backend_.initialize(why);
    if (!ok && error) *error = why;
    if (ok) keepFreedMemory();
    return ok;
}

void GLFrameRenderer::release() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context && offTexture_) {
        QOpenGLExtraFunctions* f = context->extraFunctions();
        f->glDeleteFramebuffers(1, &offFbo_);
        f->glDeleteTextures(1, &offTexture_);
    }
    offTexture_ = offFbo_ = 0;
    offFrame_ = {};
    backend_.release();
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
        f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        f->glBindTexture(GL_TEXTURE_2D, offTexture_);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, upload.width(), upload.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, upload.constBits());
        f->glBindTexture(GL_TEXTURE_2D, 0);
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, offFbo_);
        f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offTexture_, 0);
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    }
    GLint drawFbo = 0, readFbo = 0;
    f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    f->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, offFbo_);
    const int w = pixelSize.width(), h = pixelSize.height();
    f->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
}

KnobWaveStyle composeFrameGL(GLFrameRenderer& renderer, QSize pixelSize, qreal devicePixelRatio, double t,
                             const PictureSources& sources, const SettingsStore& store, PictureState& state) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (storedStyle(store) == KnobWaveStyle::off) {
        renderer.drawOffFrame(pixelSize, ratio);
        // The style's bookkeeping as the raster frame does it (nothing is drawn for off).
        GLCanvas canvas(renderer.backend(), pixelSize, ratio);
        return drawStylePicture(canvas, {pixelSize.width() / ratio, pixelSize.height() / ratio}, t, sources,
                                store, state);
    }
    const bool cost = lcGLCost().isDebugEnabled();
    const double start = cost ? threadMs() : 0;
    GLCanvas canvas(renderer.backend(), pixelSize, ratio);
    canvas.clear(Theme::bg);
    const KnobWaveStyle style = drawStylePicture(
        canvas, {pixelSize.width() / ratio, pixelSize.height() / ratio}, t, sources, store, state);
    const double built = cost ? threadMs() : 0;
    canvas.finish();
    if (cost) qCDebug(lcGLCost, "build %.3f ms, run %.3f ms", built - start, threadMs() - built);
    return style;
}

} // namespace orbo::render
