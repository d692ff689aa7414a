// Fill geometry. A polygon that every vertical line crosses at most twice (the bands,
// curves over a base line and patches the pictures fill) becomes one quad per column
// between its upper and lower boundary, with exact edge coverage and no overdraw. Any
// other path is filled with the stencil: a fan counts the winding, soft outer edges go
// where it stays zero, and a cover paints where it does not.
#pragma once

#include "render/canvas/gl/GLMesh.h"
#include "render/canvas/gl/GLPaint.h"
#include "render/canvas/gl/GLPolyline.h"

#include <span>
#include <vector>

namespace orbo::render::gl {

class MonotoneFill {
public:
    // Emits the closed polygon (device points) as columns and returns true, or returns
    // false and emits nothing when it is not monotone in x. Horizontal gradients split the
    // columns at their stops.
    bool tessellate(std::span<const Point> polygon, const DevicePaint& paint, GLMesh& mesh);

private:
    bool chains(std::span<const Point> polygon);
    void column(double x0, double x1, double top0, double top1, double bottom0, double bottom1, bool first,
                bool last, const DevicePaint& paint, GLMesh& mesh);

    std::vector<Point> upper_, lower_;
    std::vector<double> xs_;
    double xMin_ = 0, xMax_ = 0;
};

// A polygon of two paired chains, as the tube's surface patches are: point i pairs with
// point 2n−1−i, and the quads between neighbouring pairs are all convex and turn the same
// way. Emits one quad per pair of pairs and returns true, or returns false and emits
// nothing.
class LadderFill {
public:
    // `outline`: the half width of a line along the polygon's edges drawn with it (the
    // quads then reach that much further out; see paint.frag's OUTLINE).
    bool tessellate(std::span<const Point> polygon, const DevicePaint& paint, GLMesh& mesh,
                    double outline = 0);

private:
    void polygonPiece(std::span<const Point> corners, std::span<const bool> outer, const DevicePaint& paint,
                      GLMesh& mesh);
    void thin(std::span<const Point> polygon, double tolerance);
    std::vector<Point> normals_;
    std::vector<bool> has_;
    std::vector<Point> upper_, lower_, thinned_;
    double reach_ = 0;
};

// The winding count: triangles from a pivot over every edge (sub-paths closed), or for one
// polygon of two paired chains (point i with point 2n−1−i) two triangles per pair of pairs,
// which stay close to the polygon where a pivot's fan would sweep far over it. With a
// paint, the same triangles cover the fill (every pixel of non-zero winding lies in one).
void emitStencilFan(std::span<const Polyline> polygons, GLMesh& mesh, const DevicePaint* paint = nullptr);
// One-pixel soft bands on both sides of every edge, to be drawn only outside the fill.
void emitStencilFringe(std::span<const Polyline> polygons, const DevicePaint& paint, GLMesh& mesh);
// A rectangle at full coverage.
void emitCover(double x0, double y0, double x1, double y1, const DevicePaint& paint, GLMesh& mesh);

} // namespace orbo::render::gl
