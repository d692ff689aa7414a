// Stacks: copies of one outline scaled towards a horizontal axis by evenly spaced factors,
// drawn with one paint — the ribbon's petals (nested fills) and their edge lines (one
// stroke of many copies). Drawn one by one they would cover the band a dozen times over;
// as a stack every pixel is shaded once, and the fragment works out from its distance to
// the axis how many copies cover it (a fill: the colour of that many layers, in closed
// form) or how near the nearest copy's line runs (a stroke: the largest coverage).
#pragma once

#include "render/canvas/gl/GLMesh.h"
#include "render/canvas/gl/GLPaint.h"
#include "render/canvas/gl/GLPolyline.h"

#include <span>
#include <vector>

namespace orbo::render::gl {

struct Stack {
    // The largest copy, as its upper and lower boundary (device points, x ascending; the
    // upper one lies above the axis, the lower one below).
    std::vector<Point> upper, lower;
    double axis = 0;  // device y
    double first = 0; // the copies' factors: first, first + step, …, 1
    double step = 0;
    int count = 0;
    std::size_t largest = 0; // which of the polygons or line pairs is the largest copy
};

// How a band is drawn: the fill of a stack (whose largest copy may have an opacity of its
// own, drawn first) and/or the lines of a stack of the same outline, both as factors of
// the outline that the columns follow.
struct StackDraw {
    bool fill = false;
    double first = 0, step = 0;
    int count = 0;
    double baseRatio = 0; // the largest copy's opacity over the others'; 0: it is one of them
    bool fillAdds = false;
    bool lines = false;
    double lineFirst = 0, lineStep = 0;
    int lineCount = 0;
    double halfWidth = 0;
    bool linesAdd = false;
};

// Whether the closed polygons are such a stack (at least three, any order).
bool findFillStack(std::span<const std::vector<Point>> polygons, Stack& out);
// Whether the stroke's open sub-paths are such a stack: pairs of an upper and a lower line,
// each pair scaled by the next factor.
bool findStrokeStack(std::span<const Polyline> lines, Stack& out);

// The factor by which `lines`' largest copy is `fill`'s outline, when it is one.
bool sameOutline(const Stack& fill, const Stack& lines, double& factor);

// The band as one quad per column following the stack's outline, grown by `reach` pixels
// (soft edges, the lines' round ends). Vertices carry the fill's colour (or the lines' when
// there is no fill) and the lines' colour.
void emitStack(const Stack& stack, double reach, const DevicePaint& paint, const DevicePaint* linePaint,
               GLMesh& mesh);

// Splits a closed x-monotone polygon into its upper and lower boundary (x ascending,
// vertical runs at the ends trimmed to their inner point); false when it is not monotone.
bool monotoneChains(std::span<const Point> polygon, std::vector<Point>& upper, std::vector<Point>& lower);

// y of a chain sorted by x, at x, advancing `index` as x grows.
double chainAt(const std::vector<Point>& chain, std::size_t& index, double x);

} // namespace orbo::render::gl
