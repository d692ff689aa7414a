/*
 * Gives each item of a batch a level from a record, kept per tile, of the highest level placed
 * over that tile. begin sizes the grid and resets it. tiles maps a box to the range of tiles it
 * covers. place reads the highest level over all its boxes' tiles, then writes the chosen level
 * back to those tiles. begin must run before place, since top_ is empty until then.
 */
#include "render/canvas/gl/GLLineLevels.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::gl {

void LineLevels::begin(int width, int height, int tileSize) {
    tileSize_ = std::max(tileSize, 1);
    columns_ = std::max(1, (width + tileSize_ - 1) / tileSize_);
    rows_ = std::max(1, (height + tileSize_ - 1) / tileSize_);
    // A tile at -1 has nothing over it yet, so an item that meets only such tiles gets level 0.
    top_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), -1);
    levels_ = 0;
}

LineLevels::Span LineLevels::tiles(const Box& box) const {
    // The comparisons fail when any bound is NaN, and then the item is taken to cover every tile.
    if (!(box.x1 >= box.x0 && box.y1 >= box.y0)) // not a number: it may reach anywhere
        return {0, columns_ - 1, 0, rows_ - 1};
    // Reaches beyond the target fold onto its border tiles: still never a missed meeting.
    const auto column = [&](double x) {
        return std::clamp(static_cast<int>(std::floor(x / tileSize_)), 0, columns_ - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(static_cast<int>(std::floor(y / tileSize_)), 0, rows_ - 1);
    };
    return {column(box.x0), column(box.x1), row(box.y0), row(box.y1)};
}

int LineLevels::place(std::span<const Box> boxes, Order order) {
    int below = -1;
    for (const Box& box : boxes) {
        const Span s = tiles(box);
        for (int r = s.r0; r <= s.r1; ++r)
            for (int c = s.c0; c <= s.c1; ++c)
                below = std::max(below, top_[static_cast<std::size_t>(r * columns_ + c)]);
    }
    // Example: tiles topped by 2 and 0 give below = 2, so Above yields 3 and InRun yields 2. With
    // nothing met, below stays -1 and both orders yield 0.
    const int level = order == Order::Above ? below + 1 : std::max(below, 0);
    for (const Box& box : boxes) {
        const Span s = tiles(box);
        for (int r = s.r0; r <= s.r1; ++r)
            for (int c = s.c0; c <= s.c1; ++c)
                top_[static_cast<std::size_t>(r * columns_ + c)] = level;
    }
    levels_ = std::max(levels_, level + 1);
    return level;
}

} // namespace orbo::render::gl
