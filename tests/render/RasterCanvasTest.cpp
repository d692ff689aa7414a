// Pixel checks of the QPainter canvas: additive blending, opacity, layers, glow, blur,
// clips, and the thin-stroke fast path against QPainter's own stroker.
#include "render/canvas/RasterCanvas.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace orbo::render;

namespace {

// The image is premultiplied ARGB filled black by default, so after white ink the red channel
// reads directly as coverage.
QImage blank(int w = 100, int h = 100, QColor fill = Qt::black) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Four corners in the same turning order for every call, then closed. This matters for the
// even-odd test, where two rects nest.
Path rect(double x, double y, double w, double h) {
    Path p;
    p.moveTo({x, y});
    p.lineTo({x + w, y});
    p.lineTo({x + w, y + h});
    p.lineTo({x, y + h});
    p.close();
    return p;
}

// An open two-point path, so its caps decide how far the stroke reaches past the end points.
Path segment(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

} // namespace

// Normal blending replaces the first fill with the second: 0.4 → 102 red and 0.5 → 128 green.
// Plus-lighter adds the two: 0.8 → 204 and 0.7 → 179. The canvas lives only in the inner block, so
// drawing is finished before pixels are read.
TEST(RasterCanvas, PlusLighterAddsLightWhereNormalCovers) {
    for (const bool plus : {false, true}) {
        QImage image = blank();
        {
            RasterCanvas canvas(image);
            canvas.fill(rect(0, 0, 100, 100), Color{0.4, 0.2, 0, 1}, FillRule::NonZero);
            if (plus) canvas.setBlendMode(BlendMode::PlusLighter);
            canvas.fill(rect(0, 0, 100, 100), Color{0.4, 0.5, 0, 1}, FillRule::NonZero);
        }
        const QColor c = image.pixelColor(50, 50);
        SCOPED_TRACE(plus ? "plus-lighter" : "normal");
        EXPECT_NEAR(c.red(), plus ? 204 : 102, 2);
        EXPECT_NEAR(c.green(), plus ? 179 : 128, 2);
    }
}

// Three fills of 0.5 sum to 1.5 per channel, and the result is held at 255.
TEST(RasterCanvas, PlusLighterClampsAtWhite) {
    QImage image = blank();
    {
        RasterCanvas canvas(image);
        canvas.setBlendMode(BlendMode::PlusLighter);
        for (int i = 0; i < 3; ++i)
            canvas.fill(rect(0, 0, 100, 100), Color{0.5, 0.5, 0.5, 1}, FillRule::NonZero);
    }
    EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 255, 255));
}

// Worked: 0.5 white over black gives 128. Drawn directly, the overlap gets a second 0.5 over 128,
// which is 128 + 0.5 × 127 ≈ 191. In the layer the overlap is painted opaque once and the layer is
// then composed at 0.5.
TEST(RasterCanvas, OpacityScalesAndLayerComposesAsOneGroup) {
    // Two overlapping half-opaque rectangles drawn directly double up where they overlap;
    // inside a layer at opacity 0.5 the overlap is no brighter than the rest.
    for (const bool layered : {false, true}) {
        QImage image = blank();
        {
            RasterCanvas canvas(image);
            canvas.setOpacity(0.5);
            if (layered) canvas.beginLayer();
            canvas.fill(rect(0, 0, 60, 100), Color::white(), FillRule::NonZero);
            canvas.fill(rect(40, 0, 60, 100), Color::white(), FillRule::NonZero);
            if (layered) canvas.endLayer();
        }
        SCOPED_TRACE(layered ? "layer" : "direct");
        EXPECT_NEAR(image.pixelColor(20, 50).red(), 128, 2);
        EXPECT_NEAR(image.pixelColor(50, 50).red(), layered ? 128 : 191, 2);
    }
}

// Inside a layer, opacity, blend mode and filters start at their defaults, and endLayer brings
// back the outer values. No pixels are read, so the canvas need not be scoped.
TEST(RasterCanvas, LayerStartsWithFreshStateAndRestoresOuterState) {
    QImage image = blank();
    RasterCanvas canvas(image);
    canvas.setOpacity(0.3);
    canvas.setBlendMode(BlendMode::PlusLighter);
    canvas.addFilter(BlurFilter{2});
    canvas.beginLayer();
    EXPECT_EQ(canvas.state().opacity, 1);
    EXPECT_EQ(canvas.state().blend, BlendMode::Normal);
    EXPECT_TRUE(canvas.state().filters.empty());
    canvas.endLayer();
    EXPECT_DOUBLE_EQ(canvas.state().opacity, 0.3);
    EXPECT_EQ(canvas.state().blend, BlendMode::PlusLighter);
    EXPECT_EQ(canvas.state().filters.size(), 1u);
}

// The 2-wide white line is centred at x = 50. Pixel 56 lies about 5 pixels beyond its edge, so any
// light there comes from the blue glow of radius 16 alone. A red value near 0 shows the halo is
// not white ink.
TEST(RasterCanvas, GlowSpreadsAHaloOfItsColourBeyondTheStroke) {
    QImage plain = blank(), glowing = blank();
    for (QImage* image : {&plain, &glowing}) {
        RasterCanvas canvas(*image);
        if (image == &glowing) canvas.addFilter(GlowFilter{Color{0, 0, 1, 1}, 16});
        canvas.stroke(segment({50, 10}, {50, 90}), Color::white(), 2.0);
    }
    // The line itself is drawn over its halo.
    EXPECT_EQ(glowing.pixelColor(50, 50), QColor(255, 255, 255));
    // Six pixels to the side: nothing without the glow, blue light with it.
    EXPECT_EQ(plain.pixelColor(56, 50), QColor(0, 0, 0));
    const QColor halo = glowing.pixelColor(56, 50);
    EXPECT_GT(halo.blue(), 10);
    EXPECT_LT(halo.red(), 3);
    // The halo fades with distance.
    EXPECT_GT(glowing.pixelColor(54, 50).blue(), glowing.pixelColor(62, 50).blue());
}

// The square's left edge is at x = 30. Pixel 27 lies 3 outside it, where a radius-4 blur spills
// light. Pixel 32 lies 2 inside, where the edge is dimmed, and the centre stays near full white.
TEST(RasterCanvas, BlurSoftensEdges) {
    QImage sharp = blank(), soft = blank();
    for (QImage* image : {&sharp, &soft}) {
        RasterCanvas canvas(*image);
        if (image == &soft) canvas.addFilter(BlurFilter{4});
        canvas.fill(rect(30, 30, 40, 40), Color::white(), FillRule::NonZero);
    }
    EXPECT_EQ(sharp.pixelColor(27, 50).red(), 0);
    EXPECT_GT(soft.pixelColor(27, 50).red(), 20);
    EXPECT_LT(soft.pixelColor(32, 50).red(), 250);
    EXPECT_GT(soft.pixelColor(50, 50).red(), 250);
}

TEST(RasterCanvas, TransformAndClipApplyToLaterDrawing) {
    QImage image = blank();
    {
        RasterCanvas canvas(image);
        // Translate then scale maps user (x, y) to device (10 + 2x, 20 + 2y). The clip and fill
        // are both given after the transform, so both go through it.
        canvas.translate(10, 20);
        canvas.scale(2, 2);
        canvas.clip(rect(0, 0, 10, 40), FillRule::NonZero);                 // device x 10 … 30
        canvas.fill(rect(0, 0, 30, 10), Color::white(), FillRule::NonZero); // device 10 … 70, 20 … 40
    }
    EXPECT_EQ(image.pixelColor(20, 30).red(), 255);
    EXPECT_EQ(image.pixelColor(40, 30).red(), 0); // clipped away
    EXPECT_EQ(image.pixelColor(5, 30).red(), 0);
    EXPECT_EQ(image.pixelColor(20, 45).red(), 0);
}

// Both rects turn the same way, so inside the inner one the winding number is 2. NonZero fills it,
// while EvenOdd counts two crossings and leaves it empty; the band between them is filled either
// way.
TEST(RasterCanvas, EvenOddLeavesTheInnerRingEmpty) {
    for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        QImage image = blank();
        {
            RasterCanvas canvas(image);
            Path p = rect(10, 10, 80, 80);
            p.addPath(rect(30, 30, 40, 40));
            canvas.fill(p, Color::white(), rule);
        }
        EXPECT_EQ(image.pixelColor(50, 50).red(), rule == FillRule::EvenOdd ? 0 : 255);
        EXPECT_EQ(image.pixelColor(20, 50).red(), 255);
    }
}

TEST(RasterCanvas, GradientRunsAlongItsAxis) {
    QImage image = blank(101, 10);
    {
        RasterCanvas canvas(image);
        // The axis spans the whole width from pure red to pure blue, so the middle column is about
        // half of each, 128 within 6.
        canvas.fill(rect(0, 0, 101, 10),
                    LinearGradient::evenly({Color{1, 0, 0, 1}, Color{0, 0, 1, 1}}, {0, 0}, {101, 0}),
                    FillRule::NonZero);
    }
    EXPECT_GT(image.pixelColor(2, 5).red(), 240);
    EXPECT_GT(image.pixelColor(98, 5).blue(), 240);
    EXPECT_NEAR(image.pixelColor(50, 5).red(), 128, 6);
}

// The fast path for thin strokes must lay down the ink of an ideal stroke (width × length,
// plus round caps) and, from about a pixel and a half up, the same pixels as QPainter's
// stroker. (QPainter itself lays down too little ink for hairlines, so they are held to
// the ideal only.)
TEST(RasterCanvas, ThinStrokesMatchTheIdealStroke) {
    struct Case {
        const char* name;
        double width;
        LineCap cap;
        LineJoin join;
        bool closed;
    };
    const Case cases[] = {{"round 1.4", 1.4, LineCap::Round, LineJoin::Round, false},
                          {"round 6", 6, LineCap::Round, LineJoin::Round, false},
                          {"butt gentle miter 4", 4, LineCap::Butt, LineJoin::Miter, false},
                          {"hairline closed 0.8", 0.8, LineCap::Butt, LineJoin::Miter, true}};
    std::vector<Point> points;
    for (int i = 0; i <= 60; ++i)
        points.push_back({10 + i * 3.0, 60 + 30 * std::sin(i * 0.12)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path = Path::polyline(points);
        if (c.closed) path.close();
        double length = 0;
        std::vector<Point> loop = points;
        // A closed path also strokes the segment back to the first point, so that segment is added
        // to the length.
        if (c.closed) loop.push_back(points.front());
        for (std::size_t i = 1; i < loop.size(); ++i)
            length += std::hypot(loop[i].x - loop[i - 1].x, loop[i].y - loop[i - 1].y);
        // Two round caps, each a half disk of radius width / 2, add π w² / 4 in all. Butt caps add
        // nothing.
        const double caps = c.cap == LineCap::Round ? 3.14159265 * c.width * c.width / 4 : 0;
        const double ideal = c.width * length + caps;

        const StrokeStyle style{c.width, c.cap, c.join, 10};
        QImage ours = blank(200, 120);
        {
            RasterCanvas canvas(ours);
            canvas.stroke(path, Color::white(), style);
        }
        QImage reference = blank(200, 120);
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(Qt::white, c.width, Qt::SolidLine, c.cap == LineCap::Round ? Qt::RoundCap : Qt::FlatCap,
                     c.join == LineJoin::Round ? Qt::RoundJoin : Qt::MiterJoin);
            pen.setMiterLimit(5);
            p.strokePath(RasterCanvas::toQPainterPath(path), pen);
        }
        // Ink sums coverage over the whole image. Diff sums the absolute difference from
        // QPainter's result. Bad counts pixels whose values differ by more than 130 of 255.
        double ink = 0, diff = 0;
        int bad = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                const int a = ours.pixelColor(x, y).red(), b = reference.pixelColor(x, y).red();
                ink += a / 255.0;
                diff += std::abs(a - b) / 255.0;
                if (std::abs(a - b) > 130) ++bad;
            }
        }
        // The total ink must be within 5 % of width × length plus caps for every case, the 0.8
        // hairline included.
        EXPECT_NEAR(ink / ideal, 1.0, 0.05);
        if (c.width >= 1.4) {
            EXPECT_LT(diff / ideal, 0.25);
            EXPECT_LT(bad, 8);
        }
    }
}

// The 6-wide segment starts at x = 20. Pixel 18 lies 2 pixels before the start, inside the 3-pixel
// reach a round or square cap would add, so near-zero ink there shows the end is cut square.
TEST(RasterCanvas, ButtCapsEndTheLineSquare) {
    QImage image = blank();
    {
        RasterCanvas canvas(image);
        canvas.stroke(segment({20, 50}, {80, 50}), Color::white(),
                      StrokeStyle{6, LineCap::Butt, LineJoin::Miter, 10});
    }
    EXPECT_EQ(image.pixelColor(50, 50).red(), 255);
    EXPECT_LT(image.pixelColor(18, 50).red(), 5);
    EXPECT_GT(image.pixelColor(21, 50).red(), 250);
}
