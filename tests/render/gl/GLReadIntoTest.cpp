// Reading the framebuffer straight into another image (the window's, in the view): the
// rectangle asked for lands upright where asked, the rest of the image stays as it was, and an
// image it cannot be read into is left alone.
#include "GLTestSupport.h"
#include "render/canvas/GLCanvas.h"

#include <gtest/gtest.h>

using namespace orbo::render;
using namespace orbo::render::test;

namespace readinto {

// The framebuffer drawn and read here is 64 by 48; every failing case below is measured against
// this size.
constexpr QSize frameSize(64, 48);
// The cases fill each target with untouched, a colour the pattern never has, so any pixel a read
// writes stands out.
const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), untouched = qRgb(1, 2, 3);

// Red above, blue below row 10: upside down it would read blue at the top.
void drawPattern(GLOffscreen& gl, GLFrameRenderer& renderer) {
    ASSERT_TRUE(gl.bind(frameSize));
    GLCanvas canvas(renderer.backend(), frameSize);
    // Blue first, then the red rectangle over y 0 to 10, so rows 0 to 9 are red and row 10 onward
    // is blue; the strip and one-row cases rely on row 9 being the last red one.
    canvas.clear(Color{0, 0, 1, 1});
    const double w = frameSize.width();
    Path top;
    top.moveTo({0, 0});
    top.lineTo({w, 0});
    top.lineTo({w, 10});
    top.lineTo({0, 10});
    top.close();
    canvas.fill(top, Color{1, 0, 0, 1}, FillRule::NonZero);
}

struct Case {
    const char* name;
    QImage::Format format;
    QSize targetSize;
    QRect from;
    QPoint to;
};

TEST(GLReadInto, TheRectangleLandsUprightWhereAskedAndNothingElseChanges) {
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);
    drawPattern(*gl, *renderer);
    // copy() gives the reference pixels of its own, which every case compares against.
    const QImage reference = gl->readBack().copy();
    const Case cases[] = {
        {"whole frame, same size",
         QImage::Format_ARGB32_Premultiplied,
         frameSize,
         {{0, 0}, frameSize},
         {0, 0}},
        {"whole frame into a larger window image",
         QImage::Format_RGB32,
         {100, 80},
         {{0, 0}, frameSize},
         {20, 17}},
        {"a strip across the edge of the colours", QImage::Format_RGB32, {100, 80}, {5, 6, 30, 9}, {50, 60}},
        {"one row", QImage::Format_RGB32, {100, 80}, {0, 9, 64, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        QImage target(c.targetSize, c.format);
        target.fill(untouched);
        // from is a rectangle of the framebuffer and to is where its top-left corner goes in the
        // target.
        ASSERT_TRUE(gl->readInto(target, c.from, c.to)) << c.name;
        const QRect landed(c.to, c.from.size());
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint p(x, y);
                // Inside the landed rectangle a target pixel maps back by p - to + from.topLeft():
                // in the strip case the target's (50,60) must hold the reference's (5,6), which is
                // red.
                const QRgb want =
                    landed.contains(p) ? reference.pixel(p - c.to + c.from.topLeft()) : untouched;
                wrong += target.pixel(p) != want;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        // The landed corner holds the top row read, so a read turned upside down shows here: the
        // one-row case reads row 9 and must see red.
        EXPECT_EQ(target.pixel(c.to), c.from.top() < 10 ? red : blue) << c.name;
    }
}

TEST(GLReadInto, AnImageItCannotReadIntoIsLeftAlone) {
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);
    drawPattern(*gl, *renderer);
    // Each case fails in its own way: a 32-wide target cannot hold 64 columns, a 64x48 rectangle
    // placed at (40,40) runs past a 100x80 image, and a rectangle from (40,40) reaches past the
    // 64x48 framebuffer.
    const Case cases[] = {
        {"16-bit pixels", QImage::Format_RGB16, frameSize, {{0, 0}, frameSize}, {0, 0}},
        {"not premultiplied", QImage::Format_ARGB32, frameSize, {{0, 0}, frameSize}, {0, 0}},
        {"too small", QImage::Format_RGB32, {32, 48}, {{0, 0}, frameSize}, {0, 0}},
        {"past the edge", QImage::Format_RGB32, {100, 80}, {{0, 0}, frameSize}, {40, 40}},
        {"outside the framebuffer", QImage::Format_RGB32, {100, 80}, {40, 40, 30, 10}, {0, 0}},
        {"empty", QImage::Format_RGB32, {100, 80}, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        QImage target(c.targetSize, c.format);
        target.fill(untouched);
        const QImage before = target.copy();
        EXPECT_FALSE(gl->readInto(target, c.from, c.to)) << c.name;
        // A refused read must write nothing, not even part of the rectangle.
        EXPECT_EQ(target, before) << c.name;
    }
    // Shared with a copy, the pixels would land in a detached copy nobody shows.
    QImage shown(frameSize, QImage::Format_RGB32);
    shown.fill(untouched);
    // alsoShown shares its pixel data with shown, so the read is refused and that shared data
    // stays as it was.
    const QImage alsoShown = shown;
    EXPECT_FALSE(gl->readInto(shown, {{0, 0}, frameSize}, {0, 0}));
    EXPECT_EQ(alsoShown.pixel(0, 0), untouched);
}

} // namespace readinto
