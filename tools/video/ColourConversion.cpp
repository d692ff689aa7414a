#include "tools/video/ColourConversion.h"

namespace orbo::tool {

namespace {

// BT.709 weights in 16-bit fixed point, scaled to the limited range (luma 16–235 over 219
// steps, chroma 16–240 around 128 over 224 steps).
constexpr int shift = 16;
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr int fixedPoint(double v) {
    return static_cast<int>(v * (1 << shift) + (v < 0 ? -0.5 : 0.5));
}
constexpr int yR = fixedPoint(kr * 219 / 255), yG = fixedPoint(kg * 219 / 255),
              yB = fixedPoint(kb * 219 / 255);
constexpr int uR = fixedPoint(-kr / (2 * (1 - kb)) * 224 / 255),
              uG = fixedPoint(-kg / (2 * (1 - kb)) * 224 / 255), uB = fixedPoint(0.5 * 224 / 255);
constexpr int vR = fixedPoint(0.5 * 224 / 255), vG = fixedPoint(-kg / (2 * (1 - kr)) * 224 / 255),
              vB = fixedPoint(-kb / (2 * (1 - kr)) * 224 / 255);
constexpr int lumaOffset = (16 << shift) + (1 << (shift - 1));
// Chroma sums four pixels: two more bits to shift off.
constexpr int chromaOffset = (128 << (shift + 2)) + (1 << (shift + 1));

struct Rows {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
};

// One pair of rows. The loops are plain so the compiler vectorises them; `red` and `blue`
// are the byte offsets of those channels in a pixel (BGRA: 2 and 0, RGBA: 0 and 2).
template <int red, int blue>
[[gnu::always_inline]] inline void convertRows(Rows in, int width, std::uint8_t* y0, std::uint8_t* y1,
                                               std::uint8_t* u, std::uint8_t* v) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = in.top + 4 * x;
        const std::uint8_t* q = in.bottom + 4 * x;
        y0[x] = static_cast<std::uint8_t>((yR * p[red] + yG * p[1] + yB * p[blue] + lumaOffset) >> shift);
        y1[x] = static_cast<std::uint8_t>((yR * q[red] + yG * q[1] + yB * q[blue] + lumaOffset) >> shift);
    }
    for (int x = 0; x < width / 2; ++x) {
        const std::uint8_t* p = in.top + 8 * x;
        const std::uint8_t* q = in.bottom + 8 * x;
        const int r = p[red] + p[red + 4] + q[red] + q[red + 4];
        const int g = p[1] + p[5] + q[1] + q[5];
        const int b = p[blue] + p[blue + 4] + q[blue] + q[blue + 4];
        u[x] = static_cast<std::uint8_t>((uR * r + uG * g + uB * b + chromaOffset) >> (shift + 2));
        v[x] = static_cast<std::uint8_t>((vR * r + vG * g + vB * b + chromaOffset) >> (shift + 2));
    }
}

template <int red, int blue>
[[gnu::always_inline]] inline void convertFrame(const FramePixels& pixels, const YuvPlanes& out) {
    const auto rowAt = [&](int row) {
        const int stored = pixels.bottomUp ? pixels.height - 1 - row : row;
        return pixels.bytes.data() + static_cast<std::ptrdiff_t>(stored) * pixels.stride;
    };
    for (int row = 0; row + 1 < pixels.height; row += 2) {
        const std::ptrdiff_t half = row / 2;
        convertRows<red, blue>({rowAt(row), rowAt(row + 1)}, pixels.width,
                               out.y + row * std::ptrdiff_t(out.yStride),
                               out.y + (row + 1) * std::ptrdiff_t(out.yStride), out.u + half * out.uStride,
                               out.v + half * out.vStride);
    }
}

// Compiled twice, for AVX2 and for any x86-64, and picked at load time. A ThreadSanitizer
// build keeps only the plain version: the loader calls the picking function (an ifunc
// resolver) before the sanitizer's runtime has started, and the instrumented resolver then
// crashes the program before main.
#if defined(__SANITIZE_THREAD__)
#define ORBO_CPU_CLONES
#else
#define ORBO_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

ORBO_CPU_CLONES void convertBgra(const FramePixels& pixels, const YuvPlanes& out) {
    convertFrame<2, 0>(pixels, out);
}

ORBO_CPU_CLONES void convertRgba(const FramePixels& pixels, const YuvPlanes& out) {
    convertFrame<0, 2>(pixels, out);
}

#undef ORBO_CPU_CLONES

} // namespace

void convertToYuv420(const FramePixels& pixels, const YuvPlanes& out) {
    if (pixels.order == PixelOrder::BGRA)
        convertBgra(pixels, out);
    else
        convertRgba(pixels, out);
}

} // namespace orbo::tool
