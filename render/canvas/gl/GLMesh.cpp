/*
 * Gathers a frame's vertices and triangle indices. While tracking is on, it also records which
 * 16-pixel tiles, and what bounding box, each appended triangle or quad covers. Tracking frames
 * form a stack: pushTracking starts a zeroed frame, reusing a recycled buffer when one exists, and
 * triangle, quad and markTiles mark the frame on top. popTracking folds the popped frame's tiles
 * and bounds into the frame beneath it and then returns the popped frame.
 */
#include "render/canvas/gl/GLMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbo::render::gl {

void GLMesh::clear() {
    vertices_.clear();
    indices_.clear();
    // Each pop merges a frame into the one below it, and the frame it returns is dropped here, so
    // its buffer never reaches spare_.
    while (!frames_.empty())
        popTracking();
}

void GLMesh::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices_.insert(indices_.end(), {a, b, c});
    if (frames_.empty()) return;
    const GLVertex& va = vertices_[a];
    const GLVertex& vb = vertices_[b];
    const GLVertex& vc = vertices_[c];
    // The triangle's bounding box is marked, so tiles the box spans but the triangle misses are
    // marked too; a tile it covers is never left out.
    markTiles(std::min({va.x, vb.x, vc.x}), std::min({va.y, vb.y, vc.y}), std::max({va.x, vb.x, vc.x}),
              std::max({va.y, vb.y, vc.y}));
}

void GLMesh::quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    indices_.insert(indices_.end(), {a, b, c, a, c, d});
    if (frames_.empty()) return;
    const GLVertex& va = vertices_[a];
    const GLVertex& vb = vertices_[b];
    const GLVertex& vc = vertices_[c];
    const GLVertex& vd = vertices_[d];
    markTiles(std::min({va.x, vb.x, vc.x, vd.x}), std::min({va.y, vb.y, vc.y, vd.y}),
              std::max({va.x, vb.x, vc.x, vd.x}), std::max({va.y, vb.y, vc.y, vd.y}));
}

void GLMesh::pushTracking(int width, int height) {
    TileFrame frame;
    if (!spare_.empty()) {
        frame = std::move(spare_.back());
        spare_.pop_back();
    }
    frame.columns = std::max(1, (width + tileSize - 1) / tileSize);
    frame.rows = std::max(1, (height + tileSize - 1) / tileSize);
    frame.tiles.assign(static_cast<std::size_t>(frame.columns * frame.rows), 0);
    // The bounds start inverted (x0 at the largest double, x1 at the lowest), so empty() holds
    // until markTiles widens them.
    frame.x0 = frame.y0 = std::numeric_limits<double>::max();
    frame.x1 = frame.y1 = std::numeric_limits<double>::lowest();
    frames_.push_back(std::move(frame));
}

GLMesh::TileFrame GLMesh::popTracking() {
    TileFrame top = std::move(frames_.back());
    frames_.pop_back();
    // An empty frame has nothing to merge. The loop stops at the shorter tile vector if the two
    // grids differ in size.
    if (!frames_.empty() && !top.empty()) {
        TileFrame& below = frames_.back();
        for (std::size_t i = 0; i < top.tiles.size() && i < below.tiles.size(); ++i)
            below.tiles[i] |= top.tiles[i];
        below.x0 = std::min(below.x0, top.x0);
        below.y0 = std::min(below.y0, top.y0);
        below.x1 = std::max(below.x1, top.x1);
        below.y1 = std::max(below.y1, top.y1);
    }
    return top;
}

void GLMesh::markTiles(double x0, double y0, double x1, double y1) {
    if (frames_.empty()) return;
    TileFrame& f = frames_.back();
    // A rectangle wholly off the grid marks nothing and leaves the bounds as they were. Otherwise
    // the bounds are clamped to 0 … columns·tileSize.
    if (!(x1 >= 0 && y1 >= 0 && x0 < f.columns * tileSize && y0 < f.rows * tileSize)) return;
    f.x0 = std::min(f.x0, std::max(x0, 0.0));
    f.y0 = std::min(f.y0, std::max(y0, 0.0));
    f.x1 = std::max(f.x1, std::min(x1, static_cast<double>(f.columns * tileSize)));
    f.y1 = std::max(f.y1, std::min(y1, static_cast<double>(f.rows * tileSize)));
    // Example: with tileSize 16, x0 = 20 and x1 = 40 give columns 1 to 2.
    const int c0 = std::clamp(static_cast<int>(std::floor(x0 / tileSize)), 0, f.columns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor(x1 / tileSize)), 0, f.columns - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor(y0 / tileSize)), 0, f.rows - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor(y1 / tileSize)), 0, f.rows - 1);
    for (int r = r0; r <= r1; ++r)
        std::fill_n(f.tiles.begin() + r * f.columns + c0, c1 - c0 + 1, std::uint8_t{1});
}

} // namespace orbo::render::gl
