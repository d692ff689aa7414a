// Drawn pixels to BT.709 limited-range YUV 4:2:0: the reference colours land on their
// standard code values in either byte order, rows stored bottom first come out top first,
// and each chroma value is the mean of its 2x2 block.
#include "tools/video/ColourConversion.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using namespace orbo::tool;

namespace {

struct Yuv {
    std::vector<std::uint8_t> y, u, v;
    int width, height;
    Yuv(int w, int h)
        : y(static_cast<std::size_t>(w * h)), u(static_cast<std::size_t>(w * h / 4)),
          v(static_cast<std::size_t>(w * h / 4)), width(w), height(h) {}
    YuvPlanes planes() { return {y.data(), u.data(), v.data(), width, width / 2, width / 2}; }
};

FramePixels solid(int w, int h, std::array<int, 3> rgb, PixelOrder order) {
    FramePixels p;
    p.allocate(w, h);
    p.order = order;
    const int red = order == PixelOrder::BGRA ? 2 : 0, blue = 2 - red;
    for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
        p.bytes[i + static_cast<std::size_t>(red)] = static_cast<std::uint8_t>(rgb[0]);
        p.bytes[i + 1] = static_cast<std::uint8_t>(rgb[1]);
        p.bytes[i + static_cast<std::size_t>(blue)] = static_cast<std::uint8_t>(rgb[2]);
        p.bytes[i + 3] = 255;
    }
    return p;
}

struct Reference {
    std::array<int, 3> rgb;
    std::array<int, 3> yuv; // BT.709, limited range
};

// Wide enough (40 pixels) that the vectorised loop and its remainder both run.
TEST(ColourConversion, ReferenceColoursInEitherByteOrder) {
    const std::array<Reference, 7> table{{{{0, 0, 0}, {16, 128, 128}},
                                          {{255, 255, 255}, {235, 128, 128}},
                                          {{255, 0, 0}, {63, 102, 240}},
                                          {{0, 255, 0}, {173, 42, 26}},
                                          {{0, 0, 255}, {32, 240, 118}},
                                          {{20, 22, 26}, {35, 130, 127}}, // the window background
                                          {{128, 128, 128}, {126, 128, 128}}}};
    for (PixelOrder order : {PixelOrder::BGRA, PixelOrder::RGBA})
        for (const Reference& c : table) {
            Yuv out(40, 4);
            convertToYuv420(solid(40, 4, c.rgb, order), out.planes());
            SCOPED_TRACE(testing::Message() << "rgb " << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2]
                                            << (order == PixelOrder::BGRA ? " BGRA" : " RGBA"));
            for (std::size_t i : {std::size_t(0), out.y.size() - 1})
                EXPECT_NEAR(out.y[i], c.yuv[0], 1);
            for (std::size_t i : {std::size_t(0), out.u.size() - 1}) {
                EXPECT_NEAR(out.u[i], c.yuv[1], 1);
                EXPECT_NEAR(out.v[i], c.yuv[2], 1);
            }
        }
}

TEST(ColourConversion, BottomUpRowsComeOutTopFirst) {
    // White above, black below; stored bottom first the first row in memory is black.
    FramePixels p = solid(16, 4, {0, 0, 0}, PixelOrder::BGRA);
    for (int x = 0; x < 16 * 4 * 2; ++x) // the top two rows of the picture...
        p.bytes[static_cast<std::size_t>(x)] = 255;
    Yuv topDown(16, 4);
    convertToYuv420(p, topDown.planes());
    EXPECT_EQ(topDown.y[0], 235);
    EXPECT_EQ(topDown.y[16 * 3], 16);

    p.bottomUp = true; // ...are now its bottom rows
    Yuv bottomUp(16, 4);
    convertToYuv420(p, bottomUp.planes());
    EXPECT_EQ(bottomUp.y[0], 16);
    EXPECT_EQ(bottomUp.y[16 * 3], 235);
    EXPECT_EQ(bottomUp.u[8], topDown.u[0]); // chroma row 1 of 2 holds the white block now
}

TEST(ColourConversion, ChromaIsTheMeanOfItsBlock) {
    // One red pixel in a 2x2 block of black: a quarter of red's chroma swing.
    FramePixels p = solid(16, 2, {0, 0, 0}, PixelOrder::BGRA);
    p.bytes[2] = 255;
    Yuv out(16, 2);
    convertToYuv420(p, out.planes());
    EXPECT_NEAR(out.v[0], 128 + (240 - 128) / 4, 1);
    EXPECT_NEAR(out.u[0], 128 - (128 - 102) / 4, 1);
    EXPECT_EQ(out.v[1], 128);
}

} // namespace
