// Draws the frames of a video as the window draws them, into pixel buffers for the encoder:
// with the OpenGL canvas (an off-screen framebuffer, read back as it lies) or with the raster
// canvas (straight into the buffer). Both draw with the application's own frame functions.
#pragma once

#include "render/PictureSources.h"
#include "render/StylePicture.h"
#include "tools/video/FramePixels.h"

#include <QSize>
#include <QString>
#include <memory>

namespace orbo::tool {

class FramePainter {
public:
    virtual ~FramePainter() = default;
    // "gl (llvmpipe …)" or "raster".
    virtual QString name() const = 0;
    // Draws the frame for time t into the pixels (already sized).
    virtual void paint(FramePixels& pixels, double t, const render::PictureSources& sources,
                       const render::PictureSettings& settings, render::PictureState& state) = 0;

    // Processor time of the calling thread, in seconds: drawing (GL commands issued), and
    // reading the pixels back (waiting for the GL driver's threads to draw them).
    double drawSeconds = 0;
    double readSeconds = 0;
};

std::unique_ptr<FramePainter> makeRasterPainter(QSize size);
// None, with the reason, where no OpenGL 3.3 context can be made.
std::unique_ptr<FramePainter> makeGLPainter(QSize size, QString* error);

} // namespace orbo::tool
