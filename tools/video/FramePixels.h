// One drawn frame on its way to the encoder: 8-bit pixels with alpha, in the byte order and
// row order the canvas left them in, so no copy is made to reorder them.
#pragma once

#include <cstdint>
#include <vector>

namespace orbo::tool {

enum class PixelOrder {
    BGRA, // QImage's premultiplied ARGB32 in memory on a little-endian machine; GL read as BGRA
    RGBA, // GL read as RGBA (OpenGL ES)
};

struct FramePixels {
    int width = 0;
    int height = 0;
    int stride = 0;        // bytes from one row to the next in `bytes`
    bool bottomUp = false; // rows stored from the bottom of the picture (OpenGL)
    PixelOrder order = PixelOrder::BGRA;
    std::vector<std::uint8_t> bytes;

    void allocate(int w, int h) {
        width = w;
        height = h;
        stride = 4 * w;
        bytes.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    }
};

} // namespace orbo::tool
