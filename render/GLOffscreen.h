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
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QOffscreenSurface;
class QSurfaceFormat;
class QThread;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace orbo::render {

// Mesa's software renderer (llvmpipe) draws with as many threads as the machine has cores
// unless LP_NUM_THREADS says otherwise. One drawing thread keeps the picture within one core;
// two draw nearly twice the frames for about the same processor time per frame, and so take
// most of a second core. One is the default, set here when the user has not chosen. Call
// before the first OpenGL context is made.
void preferOneDriverThread();

// glibc's allocator set for drawing frames, a setting of the whole process (call first thing in
// main). Mesa's software renderer builds each frame's work in 64 KB blocks it frees when the
// frame is drawn, and a frame's paths and vertex lists take a few hundred KB each: untuned,
// glibc hands the top of the heap back to the kernel after every frame, and (once the trim
// threshold is set, which fixes the mmap threshold at 128 KB) maps every block over 128 KB
// afresh and unmaps it on free; both fault the pages in again on the next frame. Up to 32 MB
// of freed heap stays for reuse, and blocks up to `mmapThresholdBytes` come from the heap.
inline constexpr int mmapThresholdBytes = 4 << 20;
void tuneAllocatorForFrames();

class GLOffscreen {
public:
    // Surface and context, made and current on this thread.
    GLOffscreen();
    // Nothing yet: makeSurface() makes the surface (on the GUI thread unless
    // surfaceOnAnyThread()), makeContext() the surface if not made yet and the context, on the
    // thread that calls it (any thread where QOpenGLContext::supportsThreadedOpenGL()), and
    // handOver() gives both to the thread that draws with them. False, with error(), on failure.
    struct Deferred {};
    explicit GLOffscreen(Deferred);
    bool makeSurface();
    static bool surfaceOnAnyThread();
    bool makeContext();
    void handOver(QThread* thread);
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
    // Waits for the GPU and reads the framebuffer's rectangle `from` (rows counted from the
    // top) straight into `target` with its top-left corner at `to`: no image of its own and no
    // copy. Nothing is read, and false returned, when the target is not an unshared 32-bit
    // (A)RGB image the rectangle fits in, or the context is OpenGL ES (no BGRA read-back).
    bool readInto(QImage& target, QRect from, QPoint to);
    // Waits until everything sent has been drawn.
    void finish();
    QOpenGLContext* context() const { return context_.get(); }

private:
    static QSurfaceFormat requestedFormat();

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    QImage readImages_[2];
    int readIndex_ = 0;
    QString error_;
    QString description_;
};

} // namespace orbo::render
