// Round ends, round joins and lone dots on the OpenGL canvas against the raster canvas,
// pixel by pixel: thin and thick lines, opaque and see-through, ends at fractional positions
// and in every direction. Where the two canvases meet at the end of a line, a gap shows as a
// dark seam and an overlap as a bright one in the see-through cases; a radius off by a
// fraction of a pixel moves the whole rim.
#include "GLTestSupport.h"
#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"
#include "render/canvas/RasterCanvas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

using namespace orbo::render;
using namespace orbo::render::test;

namespace {

constexpr QSize endsSceneSize(200, 120);

// Short lines ending in eight directions, a sharp bend, a gentle one and a dot.
void drawEnds(Canvas& c, double width, double alpha) {
    const Color colour{0.95, 0.8, 0.3, alpha};
    const StrokeStyle style{width, LineCap::Round, LineJoin::Round, 10};
    for (int k = 0; k < 8; ++k) {
        const double a = k * 0.785398 + 0.2;
        const Point centre{40.3 + 62 * (k % 2), 22.6 + 25 * (k / 2)};
        Path spoke;
        spoke.moveTo(centre);
        spoke.lineTo({centre.x + 17 * std::cos(a), centre.y + 9 * std::sin(a)});
        c.stroke(spoke, colour, style);
    }
    Path bends;
    bends.moveTo({140.2, 15.4});
    bends.lineTo({185.7, 30.1});
    bends.lineTo({146.5, 48.8}); // a turn of some 150°
    bends.lineTo({150.1, 70.3});
    bends.lineTo({185.4, 100.6}); // gentle
    c.stroke(bends, colour, style);
    if (width > 12) return; // QPainter, which draws the wider lines, leaves out one of no length
    Path dot;
    dot.moveTo({160.6, 85.3});
    dot.lineTo({160.6, 85.3});
    c.stroke(dot, colour, style);
}

TEST(GLRoundEnds, MatchTheRasterCanvasPixelByPixel) {
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);
    struct Case {
        double width, alpha;
        int p995, largest; // grey levels per channel
    };
    // Up to 12 pixels the raster canvas draws the exact round ends, and the two agree to a
    // grey level but for the sharp bend's inner corner (a pixel or two, up to 24 off); wider
    // ones come from QPainter's curves, whose rim differs by a few levels all round.
    const Case cases[] = {{0.6, 1, 2, 28}, {0.6, 0.5, 2, 28}, {1.5, 1, 2, 28},  {3, 1, 2, 28},
                          {3, 0.5, 2, 28}, {7, 1, 2, 28},     {7, 0.45, 2, 28}, {16, 0.6, 8, 64}};
    for (const Case& k : cases) {
        const QString name = QStringLiteral("round-ends-%1-%2").arg(k.width).arg(k.alpha);
        SCOPED_TRACE(name.toStdString());
        QImage raster(endsSceneSize, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Theme::qcolor(Theme::bg));
        {
            RasterCanvas canvas(raster);
            drawEnds(canvas, k.width, k.alpha);
        }
        ASSERT_TRUE(gl->bind(endsSceneSize));
        {
            GLCanvas canvas(renderer->backend(), endsSceneSize);
            canvas.clear(Theme::bg);
            drawEnds(canvas, k.width, k.alpha);
        }
        const QImage drawn = gl->readBack();
        const Difference d = difference(raster, drawn);
        std::cout << name.toStdString() << ": " << d.text().toStdString() << '\n';
        keepPair(name, raster, drawn);
        EXPECT_LE(d.worstP995(), k.p995) << d.text().toStdString();
        EXPECT_LE(d.largest, k.largest) << d.text().toStdString();
    }
}

} // namespace
