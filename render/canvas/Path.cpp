/*
 * Implements rotation and composition of affine maps, and the Path builders. Each command is
 * recorded in elements_; ellipses and nested paths live in side arrays that the element's index
 * points into. flattenedPoints walks those elements recursively to gather a coarse point list.
 */
#include "render/canvas/Path.h"

#include <cmath>

namespace orbo::render {

Affine Affine::rotation(double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Matrix columns (c, s) and (−s, c): a rotation by `radians`.
    return {c, s, -s, c, 0, 0};
}

Affine Affine::after(const Affine& f) const {
    // The product of this matrix with f on the right, so with the column-vector layout rotation
    // uses, f acts first and then this.
    return {a * f.a + c * f.b, b * f.a + d * f.b,        a * f.c + c * f.d,
            b * f.c + d * f.d, a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

void Path::addEllipse(Rect inRect) {
    // The index is taken before the push, so it addresses the rect appended next.
    elements_.push_back({Kind::Ellipse, {}, static_cast<std::uint32_t>(ellipses_.size())});
    ellipses_.push_back(inRect);
}

void Path::addPath(const Path& path, const Affine& transform) {
    elements_.push_back({Kind::SubPath, {}, static_cast<std::uint32_t>(subPaths_.size())});
    subPaths_.push_back({path, transform});
}

Path Path::polyline(std::span<const Point> points) {
    Path path;
    if (points.empty()) return path;
    path.reserve(points.size());
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// Closes add no point. Each ellipse adds only its four extreme points, left, top, right and
// bottom, rather than samples along its curve. Nested paths are flattened and mapped through their
// own transforms.
std::vector<Point> Path::flattenedPoints() const {
    std::vector<Point> out;
    // Only a lower bound, since ellipses and nested paths add more points than elements.
    out.reserve(elements_.size());
    for (const Element& e : elements_) {
        switch (e.kind) {
        case Kind::Move:
        case Kind::Line:
            out.push_back(e.point);
            break;
        case Kind::Close:
            break;
        case Kind::Ellipse: {
            const Rect& r = ellipses_[e.index];
            out.push_back({r.x, r.y + r.height / 2});
            out.push_back({r.x + r.width / 2, r.y});
            out.push_back({r.x + r.width, r.y + r.height / 2});
            out.push_back({r.x + r.width / 2, r.y + r.height});
            break;
        }
        case Kind::SubPath: {
            const Transformed& sub = subPaths_[e.index];
            for (Point p : sub.path.flattenedPoints())
                out.push_back(sub.transform.map(p));
            break;
        }
        }
    }
    return out;
}

} // namespace orbo::render
