// Where a display view's picture is drawn: a child widget filling the view, below the status
// line and the controls. The view decides when frames come and what they show; a surface
// draws when asked and tells the view when a frame is done, so the next one can be paced from
// there. Two kinds exist: the raster surface (QPainter into an image) and the OpenGL one.
#pragma once

class QWidget;

namespace orbo {

class PictureSurface {
public:
    virtual ~PictureSurface() = default;
    virtual QWidget* widget() = 0;
    // Asks for one frame as soon as the window system allows; requests coalesce.
    virtual void requestFrame() = 0;
    // "raster" or "gl".
    virtual const char* canvasName() const = 0;
};

} // namespace orbo
