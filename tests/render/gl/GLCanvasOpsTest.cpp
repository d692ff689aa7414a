// Every canvas operation on the OpenGL canvas against the raster canvas, one small scene
// each: fills by both rules (columns and stencil), strokes with every cap and join the
// pictures use, gradients, opacity, plus-lighter, layers, glow, blur, clips and stretched
// transforms. A scene that differs by more than soft edges fails.
#include "GLTestSupport.h"
#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"
#include "render/canvas/RasterCanvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace orbo::render;
using namespace orbo::render::test;

namespace {

// Every scene is drawn at 240 by 160 on both canvases, so all coordinates below lie in that space.
constexpr QSize sceneSize(240, 160);

// The first point starts the figure, each later one adds an edge, and close joins back to the
// first.
Path polygon(std::initializer_list<Point> points) {
    Path p;
    bool first = true;
    for (const Point& q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    p.close();
    return p;
}

// Corners go right, down, left from the top-left (y grows down), so every rectangle winds the same
// way.
Path rect(double x, double y, double w, double h) {
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

// Evenly spaced points from x0 to x1 inclusive; points must be at least 2, since u divides by
// points − 1. The offset sin(9u) · sin(3.1u) is 0 at the first point and never exceeds the
// amplitude, so the curve starts on y.
Path wave(double x0, double x1, double y, double amplitude, int points) {
    Path p;
    for (int i = 0; i < points; ++i) {
        const double u = static_cast<double>(i) / (points - 1);
        const Point q{x0 + (x1 - x0) * u, y + amplitude * std::sin(u * 9.0) * std::sin(u * 3.1)};
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    return p;
}

// A horizontal gradient from x 20 to 220 whose first and last stops are transparent, so shapes
// fade out at both ends; scenes reuse it for fills, strokes and line batches.
const LinearGradient rainbow{{20, 0},
                             {220, 0},
                             {{{0.24, 0.79, 0.79, 0}, 0},
                              {{0.24, 0.79, 0.79, 0.9}, 0.18},
                              {{0.49, 0.30, 1.00, 0.95}, 0.42},
                              {{0.84, 0.36, 0.69, 0.95}, 0.62},
                              {{1.00, 0.62, 0.35, 0.9}, 0.82},
                              {{1.00, 0.62, 0.35, 0}, 1}}};

// Three rows of a surface that runs right, folds back over itself and runs right again,
// narrower each time: where a quad turned back overlaps only one turned forward, the winding
// is zero and the patch has a hole.
std::vector<Point> foldedRows() {
    // x runs forward 20 → 110, back to 60, then forward to 160 and 220, so the middle segment
    // turns back over the first.
    const double xs[] = {20, 110, 60, 160, 220};
    const double halfHeight[] = {24, 24, 18, 10, 10};
    // Points are pushed row by row, side −1 before side +1, five per chain: chain c (0 … 3) holds
    // points 5c … 5c + 4, the indices the patches address; 0.05 · x tilts each chain slightly.
    std::vector<Point> points;
    for (double centre : {40.0, 110.0})
        for (double side : {-1.0, 1.0})
            for (int i = 0; i < 5; ++i)
                points.push_back({xs[i], centre + side * halfHeight[i] + 0.05 * xs[i]});
    return points;
}

// A closed tube of 8 strands over 25 samples with bulges, turned and tilted towards the
// viewer, its patches sorted far to near as the tube sorts them.
struct Tube {
    std::vector<Point> points;
    std::vector<PatchMesh::Patch> patches;
};
Tube closedTube(double alpha) {
    constexpr int strands = 8, samples = 25;
    const double turn = 0.6, tilt = 0.35;
    Tube tube;
    // Each point's depth z2 is kept at the same index as its screen point, strand k at k · samples
    // + j.
    std::vector<double> depth(strands * samples);
    for (int k = 0; k < strands; ++k) {
        for (int j = 0; j < samples; ++j) {
            const double u = j / double(samples - 1);
            // The radius is 0 at both ends (sin of 0 and π), so the tube closes to a point there,
            // and cos(9u) adds the bulges.
            const double r = 50 * std::pow(std::sin(3.14159265 * u), 0.55) * (0.7 + 0.3 * std::cos(9 * u));
            const double phi = 2 * 3.14159265 * k / strands;
            // Angle phi places strand k around the x axis, which spans −90 … 90.
            const double X = 180 * u - 90, Y = -r * std::cos(phi), Z = r * std::sin(phi);
            // A turn about the vertical axis by 0.6 rad, then a tilt about the horizontal axis by
            // 0.35 rad.
            const double x2 = X * std::cos(turn) + Z * std::sin(turn),
                         z1 = Z * std::cos(turn) - X * std::sin(turn);
            const double y2 = Y * std::cos(tilt) - z1 * std::sin(tilt),
                         z2 = z1 * std::cos(tilt) + Y * std::sin(tilt);
            // Perspective from 600 units: a larger z2 scales up, so it is nearer; the result is
            // centred on (120, 80), the scene's middle.
            const double p = 600 / (600 - z2);
            tube.points.push_back({x2 * p + 120, y2 * p + 80});
            depth[k * samples + j] = z2;
        }
    }
    std::vector<std::pair<double, PatchMesh::Patch>> keyed;
    for (std::uint32_t k = 0; k < strands; ++k)
        for (std::uint32_t j0 = 0; j0 + 1 < samples; j0 += 4) {
            const std::uint32_t k2 = (k + 1) % strands, j1 = std::min<std::uint32_t>(j0 + 4, samples - 1),
                                mid = (j0 + j1) / 2;
            // The key adds the two strands' depths at the patch's middle sample; light turns it
            // into a brightness of 0.875 at d = 0, brighter when nearer.
            const double d = depth[k * samples + mid] + depth[k2 * samples + mid];
            const double light = 0.75 + 0.25 * (d / 200 + 0.5);
            keyed.push_back({d, {k, k2, j0, j1, {0.45 * light, 0.35 * light, 0.95 * light, alpha}}});
        }
    // Ascending depth puts far patches first so nearer ones are drawn over them; stable_sort keeps
    // the build order for equal depths.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& [d, patch] : keyed)
        tube.patches.push_back(patch);
    return tube;
}

// One named scene, drawn identically on both canvases, with its own tolerances.
struct Scene {
    const char* name;
    std::function<void(Canvas&)> draw;
    double meanLimit = 1.0; // per channel, grey levels (the scenes differ by 0.6 at most)
    double p995Limit = 16;  // the 99.5th percentile (9 at most)
};

// gtest prints a parameter through this overload, showing the scene's name.
void PrintTo(const Scene& s, std::ostream* os) {
    *os << s.name;
}

class CanvasOps : public ::testing::TestWithParam<Scene> {};

TEST_P(CanvasOps, GLMatchesRaster) {
    const Scene& scene = GetParam();
    // Both come from one shared offscreen context; if none exists the test stops here instead of
    // drawing.
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);

    QImage raster(sceneSize, QImage::Format_ARGB32_Premultiplied);
    // The raster image starts as the theme background, the colour the GL canvas clears to, so both
    // scenes draw over equal pixels.
    raster.fill(Theme::qcolor(Theme::bg));
    {
        // Each canvas lives in its own block so it is destroyed before its image is compared or
        // read back.
        RasterCanvas canvas(raster);
        scene.draw(canvas);
    }
    // The offscreen target must bind at the scene size before a GLCanvas is made for it.
    ASSERT_TRUE(gl->bind(sceneSize));
    {
        GLCanvas canvas(renderer->backend(), sceneSize);
        canvas.clear(Theme::bg);
        scene.draw(canvas);
    }
    const QImage drawn = gl->readBack();
    const Difference d = difference(raster, drawn);
    // The difference is printed for every scene, pass or fail, and the pair goes to keepPair under
    // "op-" plus the scene name.
    std::cout << scene.name << ": " << d.text().toStdString() << '\n';
    keepPair(QStringLiteral("op-") + QLatin1String(scene.name), raster, drawn);
    // Both the worst per-channel mean and the worst 99.5th percentile must stay within the scene's
    // limits.
    EXPECT_LE(d.worstMean(), scene.meanLimit) << d.text().toStdString();
    EXPECT_LE(d.worstP995(), scene.p995Limit) << d.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CanvasOps,
    ::testing::Values(
        Scene{"fillMonotone",
              [](Canvas& c) {
                  // The wave along the top stays within 20 … 100 and is closed along y 120, so
                  // each column is one filled span.
                  Path band = wave(20, 220, 60, 40, 60);
                  band.lineTo({220, 120});
                  band.lineTo({20, 120});
                  band.close();
                  c.fill(band, rainbow, FillRule::NonZero);
              }},
        Scene{"fillCrossingBaseline",
              [](Canvas& c) {
                  // The wave swings ±50 about y 80 and is closed along y 80 itself, so the shape
                  // crosses its own baseline into lobes above and below; it is filled at half
                  // opacity.
                  Path trace = wave(20, 220, 80, 50, 80);
                  trace.lineTo({220, 80});
                  trace.lineTo({20, 80});
                  trace.close();
                  c.setOpacity(0.5);
                  c.fill(trace, Color{0.61, 0.43, 1.0, 1}, FillRule::NonZero);
              }},
        Scene{"fillStarNonZeroAndEvenOdd",
              [](Canvas& c) {
                  // Five corners 55 from the centre at y 80, joined in the order the angle steps
                  // give; the same path is filled under each rule side by side.
                  const auto star = [](double cx) {
                      Path p;
                      for (int i = 0; i < 5; ++i) {
                          const double a = -1.5708 + i * 2 * 2.513274;
                          const Point q{cx + 55 * std::cos(a), 80 + 55 * std::sin(a)};
                          if (i == 0)
                              p.moveTo(q);
                          else
                              p.lineTo(q);
                      }
                      p.close();
                      return p;
                  };
                  c.fill(star(65), Color{0.9, 0.5, 0.2, 1}, FillRule::NonZero);
                  c.fill(star(175), Color{0.2, 0.6, 0.9, 1}, FillRule::EvenOdd);
              }},
        Scene{"fillHoleAndEllipse",
              [](Canvas& c) {
                  // Both rectangles wind the same way, so nonzero would fill the inner one too;
                  // even-odd leaves it as a hole.
                  Path ring = rect(20, 20, 90, 120);
                  ring.addPath(rect(45, 45, 40, 70));
                  c.fill(ring, Color{0.3, 0.8, 0.5, 1}, FillRule::EvenOdd);
                  Path oval;
                  oval.addEllipse({130, 30, 90, 100});
                  // Vertical gradient from white at y 30 to blue at 130, the ellipse's top and
                  // bottom.
                  c.fill(oval,
                         LinearGradient{{0, 30}, {0, 130}, {{Color::white(), 0}, {{0.2, 0.2, 0.9, 1}, 1}}},
                         FillRule::NonZero);
              }},
        Scene{"verticalGradientWithStops",
              [](Canvas& c) {
                  Path tri = polygon({{30, 150}, {120, 10}, {210, 150}});
                  // The gradient runs from the base at y 150 up to the apex at 10, with a middle
                  // stop at 0.6.
                  c.fill(tri,
                         LinearGradient{{0, 150},
                                        {0, 10},
                                        {{{0.49, 0.3, 1, 0.95}, 0},
                                         {{0.61, 0.43, 1, 0.95}, 0.6},
                                         {{0.84, 0.36, 0.69, 0.95}, 1}}},
                         FillRule::NonZero);
              }},
        Scene{"strokesButtMiterAndRound",
              [](Canvas& c) {
                  Path zigzag;
                  zigzag.moveTo({20, 60});
                  zigzag.lineTo({60, 20});
                  zigzag.lineTo({70, 60});
                  zigzag.lineTo({110, 25});
                  zigzag.lineTo({112, 60}); // a very sharp turn: Qt's clipped miter
                  // Width 6 with the canvas's default stroke style.
                  c.stroke(zigzag, Color{0.9, 0.9, 0.3, 1}, 6.0);
                  c.stroke(wave(20, 220, 110, 30, 50), rainbow,
                           StrokeStyle{5, LineCap::Round, LineJoin::Round, 10});
                  // Width 0.6, thinner than a pixel.
                  c.stroke(wave(130, 220, 40, 15, 30), Color::white(),
                           StrokeStyle{0.6, LineCap::Round, LineJoin::Round, 10});
              }},
        Scene{"plusLighterAndOpacity",
              [](Canvas& c) {
                  // An opaque rectangle, then plus-lighter at 0.6 opacity so the overlap adds
                  // colours; blend mode and opacity stay set for every later draw.
                  c.fill(rect(20, 20, 120, 100), Color{0.5, 0.2, 0.1, 1}, FillRule::NonZero);
                  c.setBlendMode(BlendMode::PlusLighter);
                  c.setOpacity(0.6);
                  c.fill(rect(80, 50, 140, 90), Color{0.3, 0.6, 0.9, 1}, FillRule::NonZero);
                  // Eleven waves of amplitude 4 … 44 in one path, stroked at 0.22 opacity.
                  c.setOpacity(0.22);
                  Path lines;
                  for (int k = 1; k < 12; ++k)
                      lines.addPath(wave(20, 220, 80, 4.0 * k, 40));
                  c.stroke(lines, rainbow, StrokeStyle{2, LineCap::Round, LineJoin::Round, 10});
              }},
        Scene{"layerOpacityGroup",
              [](Canvas& c) {
                  // The opacity set before beginLayer is expected to act on the group: the layer
                  // is composited once at 0.5, so where the rects overlap only the red one shows,
                  // not white through it.
                  c.setOpacity(0.5);
                  c.beginLayer();
                  c.fill(rect(20, 20, 120, 120), Color::white(), FillRule::NonZero);
                  c.fill(rect(90, 40, 130, 100), Color{1, 0.4, 0.4, 1}, FillRule::NonZero);
                  c.endLayer();
              }},
        Scene{"glowNormalAndPlus",
              [](Canvas& c) {
                  // The first glow is bounded by save and restore, so it reaches only the first
                  // stroke.
                  c.save();
                  c.addFilter(GlowFilter{{0.61, 0.43, 1.0, 0.8}, 10});
                  c.stroke(wave(20, 220, 50, 25, 60), Color{0.45, 0.68, 1, 0.95},
                           StrokeStyle{2, LineCap::Butt, LineJoin::Round, 10});
                  c.restore();
                  c.setBlendMode(BlendMode::PlusLighter);
                  // The second glow and plus-lighter stay set for the rest of the scene.
                  c.addFilter(GlowFilter{{0.61, 0.43, 1.0, 0.9}, 16});
                  c.stroke(wave(20, 220, 115, 20, 60), rainbow, 4.0);
              }},
        Scene{"blurLayer",
              [](Canvas& c) {
                  // Opacity and blur are set inside save before the layer, so they act on the
                  // thick stroke alone; the thin copy after restore draws sharp on top.
                  c.save();
                  c.setOpacity(0.55);
                  c.addFilter(BlurFilter{6});
                  c.beginLayer();
                  c.stroke(wave(20, 220, 80, 50, 60), rainbow,
                           StrokeStyle{6, LineCap::Round, LineJoin::Round, 10});
                  c.endLayer();
                  c.restore();
                  c.stroke(wave(20, 220, 80, 50, 60), rainbow,
                           StrokeStyle{2, LineCap::Round, LineJoin::Round, 10});
              }},
        Scene{"clipNested",
              [](Canvas& c) {
                  // The second clip narrows the circle to x ≥ 100, so the yellow strip shows only
                  // there; restore drops both clips and the last rect is drawn unclipped.
                  c.save();
                  Path circle;
                  circle.addEllipse({40, 10, 140, 140});
                  c.clip(circle, FillRule::NonZero);
                  c.fill(rect(0, 0, 240, 160), Color{0.2, 0.5, 0.8, 1}, FillRule::NonZero);
                  c.clip(rect(100, 0, 140, 160), FillRule::NonZero);
                  c.fill(rect(0, 60, 240, 40), Color{0.9, 0.8, 0.2, 1}, FillRule::NonZero);
                  c.restore();
                  c.fill(rect(10, 120, 60, 30), Color{0.9, 0.3, 0.3, 1}, FillRule::NonZero);
              },
              // The stencil clip cuts hard where the raster clip is soft: only the
              // circle's edge pixels differ.
              1.0, 64},
        Scene{"patchesFoldedOverThemselves",
              [](Canvas& c) {
                  // Chains 0 and 1 make the first row, 2 and 3 the second, each patch covering
                  // samples 0 to 4; the second is translucent.
                  const std::vector<Point> points = foldedRows();
                  const PatchMesh::Patch patches[] = {{0, 1, 0, 4, {0.9, 0.55, 0.3, 1}},
                                                      {2, 3, 0, 4, {0.3, 0.8, 0.7, 0.6}}};
                  // The 5 matches the points per chain, as 9, 4 and 25 do in the scenes below.
                  c.fillPatches(PatchMesh{points, 5, patches, 0.8, false});
              }},
        Scene{"patchesTwistedAndBentIn",
              [](Canvas& c) {
                  // A ribbon twisting about its length: its chains cross between samples, and
                  // the lobes between crossings turn opposite ways. Opaque above, seen
                  // through below.
                  std::vector<Point> twist;
                  // Four chains of 9 points from x 10 to 130; the cosine spans 3π over that length
                  // and the two sides of a row mirror it, so they cross wherever it passes zero.
                  for (double centre : {40.0, 115.0})
                      for (double side : {-1.0, 1.0})
                          for (int i = 0; i < 9; ++i) {
                              const double x = 10 + 15 * i;
                              twist.push_back(
                                  {x, centre + side * 25 * std::cos((x - 10) / 120 * 3 * 3.14159265 + 0.3)});
                          }
                  const PatchMesh::Patch twisted[] = {{0, 1, 0, 8, {0.9, 0.55, 0.3, 1}},
                                                      {2, 3, 0, 8, {0.3, 0.8, 0.7, 0.6}}};
                  c.fillPatches(PatchMesh{twist, 9, twisted, 0.8, false});
                  // Patches with a cell bent in (concave), on chain B and on chain A.
                  const std::vector<Point> bent = {{140, 20},  {175, 20},  {200, 20},  {230, 28},
                                                   {140, 70},  {175, 70},  {184, 30},  {230, 75},
                                                   {140, 100}, {175, 100}, {184, 140}, {230, 95},
                                                   {140, 150}, {175, 150}, {200, 150}, {230, 142}};
                  // Sixteen points as four chains of four: sample 2 of chain 1 rises to y 30 and
                  // of chain 2 falls to 140, denting the cells beside them.
                  const PatchMesh::Patch dents[] = {{0, 1, 0, 3, {0.5, 0.4, 0.95, 1}},
                                                    {2, 3, 0, 3, {0.95, 0.8, 0.3, 0.7}}};
                  c.fillPatches(PatchMesh{bent, 4, dents, 0.8, false});
              }},
        Scene{"patchesOfAClosedTube",
              [](Canvas& c) {
                  // Opaque: the faces turned away are left out.
                  const Tube opaque = closedTube(1);
                  // Both tubes are indexed with 25 samples per strand, as closedTube builds them.
                  c.fillPatches(PatchMesh{opaque.points, 25, opaque.patches, 0.8, true});
                  // Seen through: every face drawn.
                  c.translate(0, 80);
                  // Transforms accumulate with no save: the see-through tube is half size and
                  // moved down 80.
                  c.scale(0.5, 0.5);
                  const Tube sheer = closedTube(0.6);
                  c.fillPatches(PatchMesh{sheer.points, 25, sheer.patches, 0.8, true});
              },
              // Without the faces turned away, the silhouette lacks the half pixel of their
              // outlines; in a scene this small the silhouette's pixels make the 99.5th
              // percentile (a face culled wrongly differs by over 150).
              1.0, 48},
        Scene{"patchesOfAMirroredTube",
              [](Canvas& c) {
                  // Mirrored, the faces seen turn the other way round.
                  c.translate(240, 0);
                  // Translating by 240 first keeps the mirrored tube inside the 240-wide scene.
                  c.scale(-1, 1);
                  const Tube opaque = closedTube(1);
                  c.fillPatches(PatchMesh{opaque.points, 25, opaque.patches, 0.8, true});
              },
              1.0, 48},
        Scene{"linesInABatch",
              [](Canvas& c) {
                  std::vector<Point> points;
                  std::vector<LineBatch::Line> lines;
                  for (int k = 0; k < 6; ++k) {
                      const auto first = static_cast<std::uint32_t>(points.size());
                      for (int i = 0; i < 20; ++i)
                          points.push_back({20 + 10.0 * i, 30 + 20.0 * k + 8 * std::sin(0.5 * i + k)});
                      // Each line is its first point index, a count of 20, a colour whose alpha
                      // grows 0.3 → 0.9 and a width 1 → 5.
                      lines.push_back({first, 20, {0.9, 0.7, 0.4, 0.3 + 0.12 * k}, 1 + 0.8 * k});
                  }
                  // Plus-lighter adds the lines where they overlap, so their draw order does not
                  // change the result.
                  c.setBlendMode(BlendMode::PlusLighter);
                  c.strokeLines(LineBatch{points, lines, LineCap::Round, LineJoin::Round});
              }},
        Scene{"crossingLinesKeepTheirOrder",
              [](Canvas& c) {
                  // Translucent lines over one another in normal blending: each must land over
                  // the earlier ones it crosses (a later one drawn first shows a different
                  // colour at the crossing), while far-apart ones share a draw. Sharp zigzags
                  // overlap themselves at their joins, and the miter batch reaches far out.
                  std::vector<Point> points;
                  std::vector<LineBatch::Line> lines;
                  const Color colors[] = {{0.9, 0.3, 0.2, 0.7}, {0.2, 0.8, 0.4, 0.6}, {0.3, 0.4, 1, 0.8}};
                  for (int k = 0; k < 9; ++k) {
                      const auto first = static_cast<std::uint32_t>(points.size());
                      // Odd lines run right to left and start 60 further right, so they cross
                      // their neighbours; every other point drops 9 more, making the zigzag.
                      const double x0 = 15 + 20.0 * k, dir = k % 2 ? -1 : 1;
                      for (int i = 0; i < 8; ++i)
                          points.push_back({x0 + 9.0 * i * dir + 60 * (k % 2), 20 + 22.0 * i + (i % 2) * 9});
                      // Widths cycle 3 to 6 and colours repeat every three lines.
                      lines.push_back({first, 8, colors[k % 3], 3.0 + k % 4});
                  }
                  c.strokeLines(LineBatch{points, lines, LineCap::Round, LineJoin::Round});
                  c.strokeLines(
                      LineBatch{points, std::span(lines).subspan(3, 4), LineCap::Butt, LineJoin::Miter});
              }},
        Scene{"stretchedTransform",
              [](Canvas& c) {
                  // As the backdrops draw: a design space stretched unevenly onto the view.
                  c.translate(10, 8);
                  // Stretched 2.2 across and 0.8 down, a width-6 stroke on a vertical bar becomes
                  // 13.2 pixels wide, and its round caps turn into flattened ellipses.
                  c.scale(2.2, 0.8);
                  for (int i = 0; i < 8; ++i) {
                      Path bar;
                      bar.moveTo({10.0 + 12 * i, 170});
                      bar.lineTo({10.0 + 12 * i, 60.0 + 10 * i});
                      // One gradient from y 170 up to 40 for every bar; the bar tops stop at 60 …
                      // 130, so no bar reaches its last colour.
                      c.stroke(bar,
                               LinearGradient{{0, 170},
                                              {0, 40},
                                              {{{0.49, 0.3, 1, 0.95}, 0}, {{0.84, 0.36, 0.69, 0.95}, 1}}},
                               StrokeStyle{6, LineCap::Round, LineJoin::Miter, 10});
                  }
              }}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

} // namespace
