/*
 * Provides two ways to draw a video frame into a FramePixels buffer behind the FramePainter
 * interface: the raster canvas paints straight into the buffer's memory, while the OpenGL one
 * renders into an off-screen framebuffer and reads it back. Each paint records the byte order and
 * row order it left, so the encoder converts without reordering. It also adds its thread's
 * processor time to drawSeconds, and for OpenGL to readSeconds. The OpenGL factory runs initialize
 * and returns null with a reason when that fails.
 */
#include "tools/video/FramePainter.h"

#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "tools/CpuTime.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstring>

namespace orbo::tool {

namespace {

class RasterPainter : public FramePainter {
public:
    QString name() const override { return QStringLiteral("raster"); }
    void paint(FramePixels& pixels, double t, const render::PictureSources& sources,
               const render::PictureSettings& settings, render::PictureState& state) override {
        const double begin = threadSeconds();
        // The canvas draws straight into the buffer; QImage's premultiplied ARGB32 is B, G, R,
        // A in memory on this little-endian machine.
        QImage image(pixels.bytes.data(), pixels.width, pixels.height, pixels.stride,
                     QImage::Format_ARGB32_Premultiplied);
        render::composeFrame(image, t, sources, settings, state);
        // If drawing detached the image from the buffer, the result is copied back so the caller
        // always finds it in pixels.bytes.
        if (image.constBits() != pixels.bytes.data()) // drawn into a copy after all
            std::memcpy(pixels.bytes.data(), image.constBits(), pixels.bytes.size());
        pixels.order = PixelOrder::BGRA;
        pixels.bottomUp = false;
        drawSeconds += threadSeconds() - begin;
    }
};

class GLPainter : public FramePainter {
public:
    explicit GLPainter(QSize size) : size_(size) {}
    // Binding first makes the context current, so the renderer frees its GL objects in the context
    // that made them.
    ~GLPainter() override {
        if (gl_.isValid() && gl_.bind(size_)) renderer_.release();
    }

    // Order matters: the renderer can be set up only once the context is current with a
    // framebuffer of the video's size. Returns an empty text on success.
    QString initialize() {
        if (!gl_.isValid()) return gl_.error();
        QString why;
        if (!gl_.bind(size_))
            return QStringLiteral("no %1x%2 framebuffer").arg(size_.width()).arg(size_.height());
        if (!renderer_.initialize(&why)) return why;
        return {};
    }

    QString name() const override { return QStringLiteral("gl (%1)").arg(gl_.description()); }

    void paint(FramePixels& pixels, double t, const render::PictureSources& sources,
               const render::PictureSettings& settings, render::PictureState& state) override {
        double begin = threadSeconds();
        gl_.bind(size_);
        render::composeFrameGL(renderer_, size_, 1.0, t, sources, settings, state);
        const double drawn = threadSeconds();
        // Draw time covers only issuing the commands; the wait for the driver falls into
        // readSeconds, since glReadPixels blocks until the drawing is done.
        drawSeconds += drawn - begin;
        // Rows come bottom first; the encoder's conversion reads them upwards, so no copy
        // turns them over. BGRA is the order llvmpipe keeps its pixels in; ES knows only RGBA.
        QOpenGLContext* context = gl_.context();
        const bool es = context->isOpenGLES();
        QOpenGLFunctions* f = context->functions();
        // With 4-byte pixels every row is a multiple of 4 bytes, so alignment 4 adds no padding
        // and the rows match the buffer's stride of 4 × width.
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f->glReadPixels(0, 0, size_.width(), size_.height(), es ? GL_RGBA : 0x80E1 /* GL_BGRA */,
                        GL_UNSIGNED_BYTE, pixels.bytes.data());
        pixels.order = es ? PixelOrder::RGBA : PixelOrder::BGRA;
        pixels.bottomUp = true;
        readSeconds += threadSeconds() - drawn;
    }

private:
    QSize size_;
    render::GLOffscreen gl_;
    render::GLFrameRenderer renderer_;
};

} // namespace

std::unique_ptr<FramePainter> makeRasterPainter(QSize) {
    return std::make_unique<RasterPainter>();
}

// Null, with *error set, when the context, the framebuffer or the renderer cannot be made.
std::unique_ptr<FramePainter> makeGLPainter(QSize size, QString* error) {
    auto painter = std::make_unique<GLPainter>(size);
    if (QString why = painter->initialize(); !why.isEmpty()) {
        *error = why;
        return nullptr;
    }
    return painter;
}

} // namespace orbo::tool
