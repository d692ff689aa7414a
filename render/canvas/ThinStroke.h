// A fast path of the raster canvas for strokes of polylines: the stroke is the union of
// capsules around the segments, so its coverage is the largest of the segments'
// distance-based coverages. That is exact for round joins and caps; butt caps cut the
// open ends square; miter joins are taken only where no miter tip would reach more than
// half a pixel beyond the round join, or for hairlines of at most 1.5 pixels. QPainter's general stroker is
// far slower for the many long thin lines of the ribbon edges, the contour lines and the tube strands.
#pragma once

#include "render/canvas/Paint.h"
#include "render/canvas/Path.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

namespace orbo::render {

class ThinStroker {
public:
    // Strokes the path onto the image, or returns false (drawing nothing) when the fast path
    // does not apply: curves or ellipses in the path, a transform that is not a uniform
    // scale, or a line wider than 12 device pixels. `touched` grows by the drawn area.
    bool stroke(QImage& image, const Path& path, const Affine& transform, const StrokeStyle& style,
                const Shading& shading, double opacity, BlendMode blend, QRect& touched);

private:
    void coverSegment(Point a, Point b, double radius, double maxCoverage, bool cutStart, bool cutEnd,
                      int width, int height);
    bool gentleCorners(const Path& path, const Affine& transform, double radius) const;

    std::vector<float> coverage_;       // one per image pixel, zero between calls
    std::vector<std::uint32_t> pixels_; // indices of pixels with coverage
    std::vector<std::uint32_t> sortScratch_;
    std::vector<std::uint32_t> sortCounts_;
    std::vector<std::uint32_t> lut_; // premultiplied gradient colours
    int minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

} // namespace orbo::render
