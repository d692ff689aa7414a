// Paths as lists of device points: sub-paths flattened (ellipses as fine polygons,
// transformed sub-paths mapped), and near-collinear points dropped, so every primitive the
// canvas emits is worth its cost.
#pragma once

#include "render/canvas/Path.h"

#include <span>
#include <vector>

namespace orbo::render::gl {

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

// Sub-paths kept between calls so their buffers are reused.
class PolylineSet {
public:
    void clear() { count_ = 0; }
    Polyline& add();
    std::span<Polyline> items() { return {lines_.data(), count_}; }
    std::span<const Polyline> items() const { return {lines_.data(), count_}; }
    std::size_t size() const { return count_; }

private:
    std::vector<Polyline> lines_;
    std::size_t count_ = 0;
};

// The sub-paths of `path` with every point mapped by `m`. Ellipses become polygons whose
// edges stay within about a tenth of a device pixel of the curve; `devicePerUnit` is the
// largest device length of one unit of the mapped space. Lines before any move start at
// the origin; after a close they start at the closed sub-path's first point.
void flatten(const Path& path, const Affine& m, double devicePerUnit, PolylineSet& out);

// Drops points that lie within `tolerance` of the segment joining their neighbours kept,
// and repeated points. Ends (and a closed polyline's first point) stay.
void simplify(std::vector<Point>& points, double tolerance);

} // namespace orbo::render::gl
