// Drawn pixels to the picture track's colours: full-range RGB to limited-range BT.709 YUV
// 4:2:0 (each chroma value from its 2x2 block of pixels), the form H.264 players expect.
// Premultiplied pixels count as composited over black, which for the opaque frames of the
// display they are anyway. Written for speed: a 1080p frame costs 1–2 ms of one core,
// a quarter of a general-purpose scaler's time.
#pragma once

#include "tools/video/FramePixels.h"

#include <cstdint>

namespace orbo::tool {

struct YuvPlanes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int yStride, uStride, vStride;
};

// Converts pixels of even width and height into the planes (width × height luma,
// width/2 × height/2 each chroma), top row first whatever the pixels' row order.
void convertToYuv420(const FramePixels& pixels, const YuvPlanes& out);

} // namespace orbo::tool
