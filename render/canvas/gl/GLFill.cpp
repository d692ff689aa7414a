/*
 * Turns device polygons into triangles for the GL mesh. A polygon whose outline splits into an
 * upper and a lower chain along x is cut into vertical columns at each vertex x (and at gradient
 * stop x), one quad per column, with its soft edges in the vertex's edge lines and corners pushed
 * out by one fringe. A ladder, n points along one side and n back along the other, is thinned and
 * drawn as one convex quad per rung pair, its outer edges pushed out by the outline plus a fringe.
 * Whenever a tessellate returns false it has emitted nothing. The remaining functions build the
 * stencil route's fans, fringes and cover rectangle.
 */
#include "render/canvas/gl/GLFill.h"

#include "render/canvas/gl/GLGeometry.h"
#include "render/canvas/gl/GLStack.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::gl {

namespace {

// Caps the vertical margin per pixel; a slope of 1000 would need about 1000 times the fringe, so
// it becomes 256.
constexpr double maxMargin = 256; // px; a near-vertical edge in a sliver of a column

} // namespace

bool MonotoneFill::chains(std::span<const Point> polygon) {
    if (!monotoneChains(polygon, upper_, lower_)) return false;
    // The x range of the whole polygon, from the chains' ends; column() uses it for the left and
    // right soft edges.
    xMin_ = std::min(upper_.front().x, lower_.front().x);
    xMax_ = std::max(upper_.back().x, lower_.back().x);
    return true;
}

bool MonotoneFill::tessellate(std::span<const Point> polygon, const DevicePaint& paint, GLMesh& mesh) {
    // Fewer than three points returns true with nothing drawn.
    if (polygon.size() < 3) return polygon.size() < 3; // nothing to fill, and nothing to fall back to
    for (const Point& p : polygon)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (!chains(polygon)) return false;
    // A range no wider than sameX is drawn as nothing, but still counts as done.
    if (xMax_ - xMin_ <= sameX) return true; // no area

    // Breaking at every chain vertex makes each chain one straight segment within a column.
    xs_.clear();
    for (const Point& p : upper_)
        xs_.push_back(p.x);
    for (const Point& p : lower_)
        xs_.push_back(p.x);
    // Breaks where the gradient's t meets a stop: t = t(0, 0) + tx * x, so x = (at - t(0, 0)) /
    // tx; e.g. t(0, 0) = 0, tx = 0.01 and a stop at 0.5 give x = 50. Each column then lies between
    // two stops.
    if (paint.isGradient() && !paint.usesTable() && paint.horizontal() && paint.tx() != 0) {
        for (const DevicePaint::Stop& s : paint.stops()) {
            const double x = (s.at - paint.t({0, 0})) / paint.tx();
            if (x > xMin_ && x < xMax_) xs_.push_back(x);
        }
    }
    std::sort(xs_.begin(), xs_.end());
    // A break within sameX of the last kept one is dropped.
    xs_.erase(std::unique(xs_.begin(), xs_.end(), [](double a, double b) { return b - a <= sameX; }),
              xs_.end());

    std::size_t iu = 0, il = 0;
    // The chain cursors carry over from column to column because x only grows.
    double u0 = chainAt(upper_, iu, xs_[0]), l0 = chainAt(lower_, il, xs_[0]);
    for (std::size_t k = 0; k + 1 < xs_.size(); ++k) {
        const double x0 = xs_[k], x1 = xs_[k + 1];
        const double u1 = chainAt(upper_, iu, x1), l1 = chainAt(lower_, il, x1);
        const bool first = k == 0, last = k + 2 == xs_.size();
        // d is the upper chain's y minus the lower's; negative means the upper chain is on top (y
        // grows downwards).
        const double d0 = u0 - l0, d1 = u1 - l1;
        if (d0 * d1 < 0) {
            // The boundaries cross inside the column: split there.
            const double f = d0 / (d0 - d1);
            const double xc = x0 + (x1 - x0) * f, yc = u0 + (u1 - u0) * f;
            if (d0 < 0) { // the upper chain is on top until the crossing, the lower one after
                column(x0, xc, u0, yc, l0, yc, first, false, paint, mesh);
                column(xc, x1, yc, l1, yc, u1, false, last, paint, mesh);
            } else {
                column(x0, xc, l0, yc, u0, yc, first, false, paint, mesh);
                column(xc, x1, yc, u1, yc, l1, false, last, paint, mesh);
            }
        } else if (d0 + d1 <= 0) {
            column(x0, x1, u0, u1, l0, l1, first, last, paint, mesh);
        } else {
            column(x0, x1, l0, l1, u0, u1, first, last, paint, mesh);
        }
        u0 = u1;
        l0 = l1;
    }
    return true;
}

// One quad per column. Each edge line gives a distance that is positive inside: the top one is kt
// * (y - top(x)), the bottom one kb * (bottom(x) - y), the ends x - xMin_ and xMax_ - x. Only the
// first and last columns get the end lines, so inner seams stay hard.
void MonotoneFill::column(double x0, double x1, double top0, double top1, double bottom0, double bottom1,
                          bool first, bool last, const DevicePaint& paint, GLMesh& mesh) {
    const double w = x1 - x0;
    // Also drops a NaN width.
    if (!(w > 0)) return;
    const double st = (top1 - top0) / w, sb = (bottom1 - bottom0) / w;
    const double kt = 1 / std::sqrt(1 + st * st), kb = 1 / std::sqrt(1 + sb * sb);
    Edges edges;
    // Inside lies below the top line and above the bottom line (device y grows downwards).
    edges.lines[0] = {-st * kt, kt, (st * x0 - top0) * kt, false};
    edges.lines[1] = {sb * kb, -kb, (bottom0 - sb * x0) * kb, false};
    if (first) edges.lines[2] = {1, 0, -xMin_, false};
    if (last) edges.lines[3] = {-1, 0, xMax_, false};

    // Per pixel of margin the corners move 1/cos of the slope up or down (capped for a
    // near-vertical edge in a sliver of a column), and sideways at the ends.
    const double mt = std::min(1 / kt, maxMargin), mb = std::min(1 / kb, maxMargin);
    const double xl = first ? x0 - fringe : x0, xr = last ? x1 + fringe : x1;
    const double gl = first ? -1 : 0, gr = last ? 1 : 0;
    // One piece of the paint for the whole column, taken at its centre.
    const int piece = paint.pieceAt(paint.t({(x0 + x1) / 2, (top0 + bottom0 + top1 + bottom1) / 4}));
    const auto corner = [&](double x, double gx, double lineY, double slope, double perPixel, double side) {
        // Top corners move up and bottom ones down by a fringe across the line; the last argument
        // is the same move per unit of margin.
        const Point p{x, lineY + slope * (x - x0) + side * fringe * perPixel};
        return mesh.vertex(p, paint.at(p, piece), edges, {gx, slope * gx + side * perPixel});
    };
    const std::uint32_t tl = corner(xl, gl, top0, st, mt, -1);
    const std::uint32_t tr = corner(xr, gr, top0, st, mt, -1);
    const std::uint32_t br = corner(xr, gr, bottom0, sb, mb, 1);
    const std::uint32_t bl = corner(xl, gl, bottom0, sb, mb, 1);
    mesh.quad(tl, tr, br, bl);
}

// The centre is the corners' average and decides which way the normals point. Only the first four
// outer edges become edge lines; a piece of other than four corners is drawn as its first three.
void LadderFill::polygonPiece(std::span<const Point> corners, std::span<const bool> outer,
                              const DevicePaint& paint, GLMesh& mesh) {
    // A convex piece: edge k runs from corner k to corner k + 1; outer ones are the
    // polygon's, and carry the soft edge.
    const std::size_t n = corners.size();
    Point centre{0, 0};
    for (const Point& c : corners)
        centre = {centre.x + c.x / static_cast<double>(n), centre.y + c.y / static_cast<double>(n)};
    Edges edges;
    normals_.assign(n, Point{});
    std::vector<bool>& has = has_;
    has.assign(n, false);
    int slot = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!outer[k] || !inwardNormal(corners[k], corners[(k + 1) % n], centre, normals_[k])) continue;
        has[k] = true;
        if (slot < 4)
            edges.lines[static_cast<std::size_t>(slot++)] =
                Edges::through(corners[k], normals_[k].x, normals_[k].y);
    }
    const int piece = paint.pieceAt(paint.t(centre));
    std::uint32_t v[4];
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t before = (k + n - 1) % n;
        Point g{0, 0};
        // A corner moves out by reach_ along a direction from the normals of whichever of its two
        // edges are outer; with neither, it stays put.
        if (has[before] && has[k])
            g = outward(normals_[before], &normals_[k]);
        else if (has[before])
            g = outward(normals_[before], nullptr);
        else if (has[k])
            g = outward(normals_[k], nullptr);
        const Point at{corners[k].x + reach_ * g.x, corners[k].y + reach_ * g.y};
        v[k] = mesh.vertex(at, paint.at(at, piece), edges, g);
    }
    if (n == 4)
        mesh.quad(v[0], v[1], v[2], v[3]);
    else
        mesh.triangle(v[0], v[1], v[2]);
}

namespace {

// Squared distance from p to the segment a-b; a zero-length segment gives the distance to a.
double distanceToChordSq(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, lengthSq = dx * dx + dy * dy;
    const double u =
        lengthSq > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq, 0.0, 1.0) : 0.0;
    const double ex = p.x - a.x - u * dx, ey = p.y - a.y - u * dy;
    return ex * ex + ey * ey;
}

} // namespace

// polygon[i] and q(i) are the two ends of rung i. Rung i is dropped while every point since the
// last kept rung, on both sides, lies within tolerance of the chords from that rung to rung i + 1.
// The first and last rungs are always kept; e.g. four rungs on straight sides keep only rungs 0
// and 3. An odd last point is ignored.
void thinLadder(std::span<const Point> polygon, double tolerance, std::vector<Point>& upper,
                std::vector<Point>& lower) {
    const std::size_t count = polygon.size(), n = count / 2;
    const auto q = [&](std::size_t i) { return polygon[count - 1 - i]; };
    const double tolSq = tolerance * tolerance;
    upper.clear();
    lower.clear();
    if (n == 0) return;
    upper.push_back(polygon[0]);
    lower.push_back(q(0));
    std::size_t anchor = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        bool straight = true;
        for (std::size_t k = anchor + 1; k <= i && straight; ++k)
            straight = distanceToChordSq(polygon[k], polygon[anchor], polygon[i + 1]) <= tolSq &&
                       distanceToChordSq(q(k), q(anchor), q(i + 1)) <= tolSq;
        if (straight) continue;
        upper.push_back(polygon[i]);
        lower.push_back(q(i));
        anchor = i;
    }
    if (n > 1) {
        upper.push_back(polygon[n - 1]);
        lower.push_back(q(n - 1));
    }
}

void LadderFill::thin(std::span<const Point> polygon, double tolerance) {
    thinLadder(polygon, tolerance, upper_, lower_);
    // Upper side out, lower side back, in the same layout as the input.
    thinned_.assign(upper_.begin(), upper_.end());
    thinned_.insert(thinned_.end(), lower_.rbegin(), lower_.rend());
}

bool LadderFill::tessellate(std::span<const Point> original, const DevicePaint& paint, GLMesh& mesh,
                            double outline) {
    reach_ = outline + fringe;
    // Not a ladder.
    if (original.size() < 4 || original.size() % 2 != 0) return false;
    // Rungs straight within 0.1 px are merged.
    thin(original, 0.1);
    const std::span<const Point> polygon(thinned_);
    const std::size_t count = polygon.size();
    if (count < 4 || count % 2 != 0) return false;
    const std::size_t n = count / 2;
    const auto p = [&](std::size_t i) { return polygon[i]; };
    const auto q = [&](std::size_t i) { return polygon[count - 1 - i]; };
    // Every quad convex and all turning the same way; where a patch twists or folds back,
    // its winding cancels in places, and only the stencil gets that right.
    int orientation = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point c[4] = {p(i), p(i + 1), q(i + 1), q(i)};
        const int turn = convexTurn(c);
        if (turn == 0) return false;
        if (turn == 2) continue;
        if (orientation && turn != orientation) return false;
        orientation = turn;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point c[4] = {p(i), p(i + 1), q(i + 1), q(i)};
        // Outer edges: both sides, and the rungs at the ends.
        const bool outer[4] = {true, i + 2 == n, true, i == 0};
        if (convexTurn(c) != 2) polygonPiece(c, outer, paint, mesh);
    }
    return true;
}

// Vertices carry the paint's attributes, or zeros without a paint, and no soft edges. A single
// ladder becomes two triangles per rung pair on its own points; e.g. with 8 points, pair 0 uses
// points 0, 1, 6 and 7.
void emitStencilFan(std::span<const Polyline> polygons, GLMesh& mesh, const DevicePaint* paint) {
    const Edges open;
    const auto put = [&](Point p) {
        return mesh.vertex(p, paint ? paint->at(p) : Attributes{0, 0, 0, 0}, open, {0, 0});
    };
    if (polygons.size() == 1 && polygons[0].points.size() >= 4 && polygons[0].points.size() % 2 == 0) {
        const std::vector<Point>& pts = polygons[0].points;
        const std::size_t count = pts.size(), n = count / 2;
        const std::uint32_t start = static_cast<std::uint32_t>(mesh.vertexCount());
        for (const Point& p : pts)
            put(p);
        // Quad i: p(i), p(i+1), q(i+1), q(i) with q(i) = point count−1−i.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const auto p0 = static_cast<std::uint32_t>(i), p1 = static_cast<std::uint32_t>(i + 1);
            const auto q1 = static_cast<std::uint32_t>(count - 2 - i),
                       q0 = static_cast<std::uint32_t>(count - 1 - i);
            mesh.triangle(start + p0, start + p1, start + q1);
            mesh.triangle(start + p0, start + q1, start + q0);
        }
        return;
    }
    // Otherwise one fan from the first point of the first polygon with three or more points to
    // every edge of every such polygon; each triangle's facing then adds or takes one from the
    // winding count.
    bool havePivot = false;
    std::uint32_t pivot = 0;
    for (const Polyline& line : polygons) {
        if (line.points.size() < 3) continue;
        if (!havePivot) {
            pivot = put(line.points[0]);
            havePivot = true;
        }
        const std::uint32_t start = static_cast<std::uint32_t>(mesh.vertexCount());
        for (const Point& p : line.points)
            put(p);
        const std::uint32_t n = static_cast<std::uint32_t>(line.points.size());
        for (std::uint32_t i = 0; i < n; ++i)
            mesh.triangle(pivot, start + i, start + (i + 1) % n);
    }
}

// Two quads per edge, one on each side, each a pixel wide and reaching a pixel past both ends;
// zero-length edges and polygons under three points are skipped.
void emitStencilFringe(std::span<const Polyline> polygons, const DevicePaint& paint, GLMesh& mesh) {
    for (const Polyline& line : polygons) {
        const std::size_t n = line.points.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const Point p = line.points[i], q = line.points[(i + 1) % n];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double length = norm(dx, dy);
            if (!(length > 0)) continue;
            const double ux = dx / length, uy = dy / length;
            for (const double side : {1.0, -1.0}) {
                const double nx = -uy * side, ny = ux * side;
                Edges edges;
                edges.lines[0] = Edges::through(p, -nx, -ny); // 0.5 on the edge, -0.5 a pixel out
                const Point a{p.x - ux, p.y - uy}, b{q.x + ux, q.y + uy};
                const Point c{b.x + nx, b.y + ny}, d{a.x + nx, a.y + ny};
                const std::uint32_t ia = mesh.vertex(a, paint.at(a), edges, {0, 0});
                const std::uint32_t ib = mesh.vertex(b, paint.at(b), edges, {0, 0});
                const std::uint32_t ic = mesh.vertex(c, paint.at(c), edges, {nx, ny});
                const std::uint32_t id = mesh.vertex(d, paint.at(d), edges, {nx, ny});
                mesh.quad(ia, ib, ic, id);
            }
        }
    }
}

// The bounding rectangle with no soft edges; each corner's direction points away from the
// rectangle.
void emitCover(double x0, double y0, double x1, double y1, const DevicePaint& paint, GLMesh& mesh) {
    const Edges open;
    const Point a{x0, y0}, b{x1, y0}, c{x1, y1}, d{x0, y1};
    const std::uint32_t ia = mesh.vertex(a, paint.at(a), open, {-1, -1});
    const std::uint32_t ib = mesh.vertex(b, paint.at(b), open, {1, -1});
    const std::uint32_t ic = mesh.vertex(c, paint.at(c), open, {1, 1});
    const std::uint32_t id = mesh.vertex(d, paint.at(d), open, {-1, 1});
    mesh.quad(ia, ib, ic, id);
}

} // namespace orbo::render::gl
