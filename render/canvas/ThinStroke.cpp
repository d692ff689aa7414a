/*
 * Strokes thin lines straight into premultiplied ARGB32 pixels without QPainter, and returns false
 * for any case it does not handle so the caller can fall back. Each segment spreads coverage into
 * an image-sized float buffer by the distance from each pixel centre to the segment, keeping the
 * maximum per pixel and listing each newly touched pixel. The listed pixels are then sorted into
 * memory order, shaded with a solid colour or a gradient table, blended source-over or additively,
 * and their coverage reset to zero. The coverage buffer, pixel list, sort buffers and table are
 * members reused across calls, and the buffer is all zero between calls.
 */
#include "render/canvas/ThinStroke.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

namespace {

constexpr int lutSize = 1024;

struct Premultiplied {
    double r, g, b, a; // 0–255, premultiplied
};

Premultiplied premultiply(const Color& c) {
    const auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    const double a = unit(c.a);
    // Components are clamped as in toQColor, then scaled to 0–255 and premultiplied: (1, 0.5, 0,
    // 0.5) becomes (127.5, 63.75, 0, 127.5).
    return {unit(c.r) * a * 255, unit(c.g) * a * 255, unit(c.b) * a * 255, a * 255};
}

std::uint32_t pack(const Premultiplied& p) {
    // Each channel is rounded to nearest and saturated, then packed as 0xAARRGGBB, the word layout
    // of ARGB32 pixels.
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
    return byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
}

// Colours along the gradient, interpolated between premultiplied stops (as QPainter does).
void buildLut(const LinearGradient& g, std::vector<std::uint32_t>& lut) {
    // With no stops the whole table is transparent black.
    lut.assign(lutSize, 0);
    if (g.stops.empty()) return;
    for (int i = 0; i < lutSize; ++i) {
        const double t = static_cast<double>(i) / (lutSize - 1);
        std::size_t j = 0;
        // The loop advances to the last stop whose successor is still before t, so t lies between
        // stops j and j + 1: stops at 0.25 and 0.75 give j = 0 and u = 0.5 for t = 0.5.
        while (j + 1 < g.stops.size() && g.stops[j + 1].location < t)
            ++j;
        const GradientStop& lo = g.stops[j];
        // Before the first stop or past the last, the edge colour holds: t = 0.1 takes the 0.25
        // stop's colour, and t = 0.9 takes the 0.75 stop's.
        if (t <= lo.location || j + 1 == g.stops.size()) {
            lut[static_cast<std::size_t>(i)] = pack(premultiply(lo.color));
            continue;
        }
        const GradientStop& hi = g.stops[j + 1];
        const double span = hi.location - lo.location;
        // Coincident stops give u = 1, the later stop's colour.
        const double u = span > 0 ? (t - lo.location) / span : 1.0;
        const Premultiplied a = premultiply(lo.color), b = premultiply(hi.color);
        lut[static_cast<std::size_t>(i)] = pack(
            {a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b), a.a + u * (b.a - a.a)});
    }
}

// LSD radix sort of pixel indices, two 16-bit passes.
void sortIndices(std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& scratch,
                 std::vector<std::uint32_t>& counts) {
    // Small sets stay in cache anyway; the two 64k-entry count tables would cost more.
    if (values.size() < 32768) return;
    scratch.resize(values.size());
    counts.resize(65536);
    // A counting sort runs on the low half and then the high half. Each pass is stable, so after
    // both the indices are in full ascending order, back in values after the second swap.
    for (int shift : {0, 16}) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (std::uint32_t v : values)
            ++counts[(v >> shift) & 0xffff];
        std::uint32_t total = 0;
        // Counts become starting offsets: counts 3, 0, 2 become 0, 3, 3.
        for (std::uint32_t& c : counts) {
            const std::uint32_t n = c;
            c = total;
            total += n;
        }
        for (std::uint32_t v : values)
            scratch[counts[(v >> shift) & 0xffff]++] = v;
        values.swap(scratch);
    }
}

} // namespace

void ThinStroker::coverSegment(Point a, Point b, double radius, double maxCoverage, bool cutStart,
                               bool cutEnd, int width, int height) {
    // The box reaches one pixel past the stroke radius and is clamped to the image; a segment
    // wholly outside draws nothing and leaves the bounds unchanged.
    const double reach = radius + 1.0;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
    if (x0 > x1 || y0 > y1) return;
    minX_ = std::min(minX_, x0);
    minY_ = std::min(minY_, y0);
    maxX_ = std::max(maxX_, x1);
    maxY_ = std::max(maxY_, y1);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSq = dx * dx + dy * dy;
    // A zero-length segment gets inv = 0, so every pixel projects onto a and the segment covers a
    // round dot.
    const double inv = lengthSq > 0 ? 1.0 / lengthSq : 0.0;
    const double length = std::sqrt(lengthSq);
    const double outerSq = (radius + 0.5) * (radius + 0.5);
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y;
        float* row = coverage_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - a.x;
            // along is the unclamped projection (0 at a, 1 at b); u clamps it so the distance is
            // to the nearest point of the segment, which rounds the ends.
            const double along = (px * dx + py * dy) * inv;
            const double u = std::clamp(along, 0.0, 1.0);
            const double ex = px - u * dx, ey = py - u * dy;
            const double distanceSq = ex * ex + ey * ey;
            if (distanceSq >= outerSq) continue;
            const double d = std::sqrt(distanceSq);
            // Coverage ramps from 1 to 0 across one pixel at the edge, so radius 1 at distance 1.2
            // gives 0.3. maxCoverage fades lines narrower than a pixel: width 0.5 tops out at 0.5.
            double c = std::min(radius + 0.5 - d, maxCoverage);
            // A butt cap cuts the round end away, fading to zero half a pixel beyond the endpoint
            // along the segment's direction.
            if (cutStart) c = std::min(c, along * length + 0.5);
            if (cutEnd) c = std::min(c, (1 - along) * length + 0.5);
            if (c <= 0) continue;
            float& cell = row[x];
            // A cell is listed the first time it turns non-zero, so each non-zero cell appears
            // once in pixels_; taking the maximum keeps overlaps at joins from darkening.
            if (cell == 0) pixels_.push_back(static_cast<std::uint32_t>(y * width + x));
            cell = std::max(cell, static_cast<float>(c));
        }
    }
}

// Decides whether drawing miter joins as round ones stays within half a pixel at every corner.
// With radius 2 and a right-angle turn, 2·(1/0.707 − 1) ≈ 0.83 exceeds 0.5, so the path is
// refused.
bool ThinStroker::gentleCorners(const Path& path, const Affine& t, double radius) const {
    Point before{}, corner{};
    int run = 0; // points seen in the current sub-path
    for (const Path::Element& e : path.elements()) {
        if (e.kind == Path::Kind::Close) return false; // the closing corner may be sharp
        if (e.kind == Path::Kind::Move) {
            corner = t.map(e.point);
            run = 1;
            continue;
        }
        const Point p = t.map(e.point);
        // A repeated point is skipped, so a zero-length step forms no corner.
        if (p == corner) continue;
        if (run >= 2) {
            const double ax = corner.x - before.x, ay = corner.y - before.y;
            const double bx = p.x - corner.x, by = p.y - corner.y;
            const double norms = std::hypot(ax, ay) * std::hypot(bx, by);
            if (norms <= 0) continue;
            // The miter tip lies radius / cos(turn / 2) from the corner, the round join radius.
            const double cosTurn = std::clamp((ax * bx + ay * by) / norms, -1.0, 1.0);
            const double cosHalf = std::sqrt((1 + cosTurn) / 2);
            // A near reversal has cos(turn/2) close to 0 and an unbounded miter, so it is refused
            // outright.
            if (cosHalf < 1e-6 || radius * (1 / cosHalf - 1) > 0.5) return false;
        }
        before = corner;
        corner = p;
        ++run;
    }
    return true;
}

bool ThinStroker::stroke(QImage& image, const Path& path, const Affine& t, const StrokeStyle& style,
                         const Shading& shading, double opacity, BlendMode blend, QRect& touched) {
    // Rows must be unpadded 32-bit pixels, so a pixel's index in the image equals its index in the
    // coverage buffer.
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.bytesPerLine() != 4 * image.width())
        return false;
    if (!path.ellipses().empty() || !path.subPaths().empty()) return false;
    // Uniform scale (with rotation or reflection) only: the line width maps to one width.
    const double sx = std::hypot(t.a, t.b), sy = std::hypot(t.c, t.d);
    // Both columns of the matrix must be equally long and orthogonal within a relative 1e-9, so
    // scale(2, 3) or a shear is refused.
    if (std::abs(sx - sy) > 1e-9 * std::max(sx, sy) || std::abs(t.a * t.c + t.b * t.d) > 1e-9 * sx * sy)
        return false;
    const double deviceWidth = style.width * sx;
    // NaN fails the first test, and lines wider than 12 device pixels go to QPainter.
    if (!(deviceWidth > 0) || deviceWidth > 12) return false;
    // At 1.5 device pixels or less, miter joins are drawn round without any check.
    if (style.join == LineJoin::Miter && deviceWidth > 1.5 && !gentleCorners(path, t, deviceWidth / 2))
        return false;

    const int w = image.width(), h = image.height();
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The buffer is reallocated only when the image area changes; otherwise it is already all zero
    // from the previous call's reset.
    if (coverage_.size() != area) coverage_.assign(area, 0.0f);
    pixels_.clear();
    // The bounds start inverted, so the first covered segment sets them.
    minX_ = w;
    minY_ = h;
    maxX_ = -1;
    maxY_ = -1;

    const double radius = deviceWidth / 2;
    const double maxCoverage = std::min(1.0, deviceWidth);
    const bool butt = style.cap == LineCap::Butt;
    // Sub-paths as device points; a closed one repeats its first point and has no caps.
    std::vector<Point> points;
    // Far-off or non-finite points go to QPainter, which drops them; pixel arithmetic here
    // works on ints.
    bool sane = true;
    const auto device = [&](Point p) {
        const Point d = t.map(p);
        // The negated test also fails for NaN.
        if (!(std::abs(d.x) < 1e7 && std::abs(d.y) < 1e7)) sane = false;
        return d;
    };
    // This pass only validates; the points are mapped again below.
    for (const Path::Element& e : path.elements())
        if (e.kind == Path::Kind::Move || e.kind == Path::Kind::Line) device(e.point);
    if (!sane) return false;
    const auto flush = [&](bool closed) {
        if (points.empty()) return;
        if (points.size() == 1) {
            // A lone point becomes a round dot, while with butt caps it draws nothing.
            if (!butt) coverSegment(points[0], points[0], radius, maxCoverage, false, false, w, h);
        } else {
            // For an open sub-path with butt caps, only the first segment's start and the last
            // segment's end are cut, so a two-point sub-path cuts both ends of its one segment.
            const std::size_t last = points.size() - 2;
            for (std::size_t i = 0; i + 1 < points.size(); ++i)
                coverSegment(points[i], points[i + 1], radius, maxCoverage, butt && !closed && i == 0,
                             butt && !closed && i == last, w, h);
        }
        points.clear();
    };
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::Move:
            flush(false);
            points.push_back(t.map(e.point));
            break;
        case Path::Kind::Line:
            points.push_back(t.map(e.point));
            break;
        case Path::Kind::Close:
            if (!points.empty()) {
                const Point first = points.front();
                // The closing segment back to the first point is added, then the first point
                // starts the next run, so a line after the close continues from it.
                points.push_back(first);
                flush(true);
                points.push_back(first);
            }
            break;
        default:
            break;
        }
    }
    flush(false);
    // A path that covers nothing still counts as handled, so the caller does not redraw it with
    // QPainter.
    if (pixels_.empty()) return true;

    // Paint: a solid colour or a gradient looked up along its axis in device space.
    const Color* solid = std::get_if<Color>(&shading);
    std::uint32_t solidColor = 0;
    Point g0{}, axis{};
    double axisInv = 0;
    if (solid) {
        solidColor = pack(premultiply(*solid));
    } else {
        const auto& gradient = std::get<LinearGradient>(shading);
        buildLut(gradient, lut_);
        g0 = t.map(gradient.start);
        const Point g1 = t.map(gradient.end);
        axis = {g1.x - g0.x, g1.y - g0.y};
        const double lengthSq = axis.x * axis.x + axis.y * axis.y;
        // A zero-length gradient axis makes gx and gy zero, so every pixel reads one table entry.
        axisInv = lengthSq > 0 ? 1.0 / lengthSq : 0.0;
    }
    // Paint in memory order: the touched pixels of many overlapping lines come in path
    // order, which on large images walks both buffers out of the cache.
    sortIndices(pixels_, sortScratch_, sortCounts_);

    // The gradient position is affine in the device position: along = gx·x + gy·y + g.
    const double gx = axis.x * axisInv, gy = axis.y * axisInv;
    // The 0.5 terms sample at pixel centres: along = ((x + 0.5, y + 0.5) − g0)·axis / |axis|².
    const double g = -(g0.x * gx + g0.y * gy) + 0.5 * (gx + gy);
    const float alphaScale = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    const bool plus = blend == BlendMode::PlusLighter;
    // 32-bit pixels: a row is exactly `w` pixels, so the coverage index is the pixel index.
    auto* pixelsBase = reinterpret_cast<std::uint32_t*>(image.bits());
    const double rowInv = 1.0 / w;
    for (std::uint32_t index : pixels_) {
        float& cell = coverage_[index];
        // k folds together coverage, opacity and the 1/255 that brings source bytes to the 0–1
        // range.
        const float k = cell * alphaScale * (1.0f / 255.0f);
        // Resetting the cell here keeps the coverage buffer all zero for the next call.
        cell = 0;
        std::uint32_t src = solidColor;
        if (!solid) {
            // Adding 0.5 keeps the quotient strictly between row numbers, so truncation yields the
            // row despite floating rounding.
            const auto y = static_cast<std::uint32_t>((index + 0.5) * rowInv);
            const std::uint32_t x = index - y * static_cast<std::uint32_t>(w);
            const double position = gx * x + gy * y + g; // NaN from a degenerate gradient reads as 0
            const double along = position > 0 ? (position < 1 ? position : 1.0) : 0.0;
            // The position is rounded to the nearest of the 1024 entries.
            src = lut_[static_cast<std::size_t>(along * (lutSize - 1) + 0.5)];
        }
        const float sa = float(src >> 24) * k, sr = float((src >> 16) & 255) * k,
                    sg = float((src >> 8) & 255) * k, sb = float(src & 255) * k;
        std::uint32_t& px = pixelsBase[index];
        const std::uint32_t d = px;
        // Source-over keeps 1 − sa of the destination, while plus-lighter keeps all of it and
        // saturates at 255. Opaque white at coverage 0.5 over opaque black gives alpha 255 and
        // colour 128.
        const float keep = plus ? 1.0f : 1.0f - sa;
        const auto channel = [&](float source, std::uint32_t dest) {
            const float v = source * 255.0f + float(dest) * keep + 0.5f;
            return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
        };
        px = channel(sa, d >> 24) << 24 | channel(sr, (d >> 16) & 255) << 16 |
             channel(sg, (d >> 8) & 255) << 8 | channel(sb, d & 255);
    }
    // The reported area is the union of the segment boxes, which may include pixels left
    // uncovered.
    touched |= QRect(QPoint(minX_, minY_), QPoint(maxX_, maxY_));
    return true;
}

} // namespace orbo::render
