// The raster picture surface: each frame is composed into an image at the screen's pixel size
// with the QPainter canvas, then put on screen. It is the reference picture and the fallback
// where OpenGL is missing or refused.
#pragma once

#include "render/view/PictureSurface.h"

#include <QImage>
#include <QWidget>

namespace orbo {

class DisplayView;

class RasterSurface : public QWidget, public PictureSurface {
    Q_OBJECT
public:
    explicit RasterSurface(DisplayView& view);

    QWidget* widget() override { return this; }
    void requestFrame() override { update(); }
    const char* canvasName() const override { return "raster"; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayView& view_;
    QImage frame_; // the last picture, kept for paints that come before the next one is due
};

} // namespace orbo
