// The OpenGL picture surface: each frame is drawn with the OpenGL canvas into a framebuffer
// off screen, read back and shown as an image, so the status line, the controls and the card
// lie over it like over any widget. (Drawn into a window of its own instead, the picture cost
// no less on Mesa's software renderer, and Qt's composition of an OpenGL widget with the
// widgets around it cost several times the picture itself.) A context that cannot draw the
// pictures is reported once through failed(); the view then falls back to the raster surface.
#pragma once

#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/view/PictureSurface.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace orbo {

class DisplayView;

// Whether the offscreen OpenGL context the canvas draws in can be made here; asked once and
// remembered. The reason when it cannot.
bool glAvailable(QString* why = nullptr);

class GLImageSurface : public QWidget, public PictureSurface {
    Q_OBJECT
public:
    explicit GLImageSurface(DisplayView& view);
    ~GLImageSurface() override;

    QWidget* widget() override { return this; }
    void requestFrame() override { update(); }
    const char* canvasName() const override { return "gl"; }

signals:
    void failed(const QString& why);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayView& view_;
    std::unique_ptr<render::GLOffscreen> gl_;
    render::GLFrameRenderer renderer_;
    QImage frame_;
    bool broken_ = false;
};

} // namespace orbo
