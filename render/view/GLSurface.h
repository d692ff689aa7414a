// The OpenGL picture surface: each frame is drawn with the OpenGL canvas into a framebuffer
// off screen and read back straight into the window's image (the backing store) where the
// widget lies, so the status line, the controls and the card lie over it like over any widget;
// a repaint without a new frame reads the framebuffer again. Where the window's image is not
// a 32-bit image, the frame is read into an image of our own and drawn. (Drawn into a window of its own
// instead, the picture cost no less on Mesa's software renderer, and Qt's composition of an OpenGL widget
// with the widgets around it cost several times the picture itself.) A context that cannot draw the pictures
// is reported once through failed(); the view then falls back to the raster surface.
//
// The context comes up through GLStarter while the raster surface shows the first pictures:
// making it, building the programs and letting the driver compile its code for them takes
// longer than the first few raster frames.
#pragma once

#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/view/PictureSurface.h"

#include <QImage>
#include <QThread>
#include <QWidget>
#include <memory>

class QPainter;

namespace orbo {

class DisplayView;

// Brings up the offscreen context and the renderer: on a thread of its own where the window
// system allows contexts on other threads (then handed to the GUI thread), otherwise on the
// GUI thread when start() is called. Either ready() or failed() follows start(), once.
class GLStarter : public QObject {
    Q_OBJECT
public:
    explicit GLStarter(QObject* parent = nullptr);
    ~GLStarter() override; // waits for the thread

    // Whether start() works on a thread of its own.
    static bool threaded();
    void start();
    bool started() const { return started_; }
    // After ready(): the context (owned by the GUI thread, current nowhere) and the renderer.
    std::unique_ptr<render::GLOffscreen> takeContext() { return std::move(gl_); }
    std::unique_ptr<render::GLFrameRenderer> takeRenderer() { return std::move(renderer_); }

signals:
    void ready();
    void failed(const QString& why);

private:
    void bringUp();
    void report();

    std::unique_ptr<render::GLOffscreen> gl_;
    std::unique_ptr<render::GLFrameRenderer> renderer_;
    QString why_;
    QThread* thread_ = nullptr;
    bool started_ = false;
};

class GLImageSurface : public QWidget, public PictureSurface {
    Q_OBJECT
public:
    // `gl` and `renderer` as a GLStarter made them.
    GLImageSurface(DisplayView& view, std::unique_ptr<render::GLOffscreen> gl,
                   std::unique_ptr<render::GLFrameRenderer> renderer);
    ~GLImageSurface() override;

    QWidget* widget() override { return this; }
    void requestFrame() override { update(); }
    const char* canvasName() const override { return "gl"; }

signals:
    void failed(const QString& why);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Reads the region of the last frame straight from the framebuffer into the window's image
    // (the backing store) under the painter; false when that image is not one to read into.
    bool readIntoWindow(QPainter& painter, const QRegion& region, qreal ratio);

    DisplayView& view_;
    std::unique_ptr<render::GLOffscreen> gl_;
    std::unique_ptr<render::GLFrameRenderer> renderer_;
    QSize drawnSize_; // of the frame in the framebuffer; empty before the first
    quint64 framesDrawn_ = 0;
    QImage frame_;        // only where the window's image cannot be read into
    quint64 frameOf_ = 0; // the frame it holds
    bool broken_ = false;
};

} // namespace orbo
