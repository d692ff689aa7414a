// Levels for the items of a batch (lines, a surface's patches): an item goes one level above
// the highest earlier item whose reach meets its own, so the items of one level share no
// pixel and can go to the GPU in one pass, while each item still lands over every earlier
// item it meets. Items of a run that keeps its order within one pass (a surface's quads) may
// share the level of what they meet instead, drawn after that level's separate items.
// Reaches are compared through a grid of coarse tiles, which may see a meeting where there
// is none (one level more) but never misses one.
#pragma once

#include "render/canvas/Paint.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orbo::render::gl {

class LineLevels {
public:
    struct Box {
        double x0, y0, x1, y1; // device pixels, the item's whole reach
    };
    enum class Order {
        Above, // one level over the highest item it meets
        InRun, // the level of the highest item it meets, drawn after that level's others
    };
    // Starts a batch on a target of this size in device pixels, compared in tiles of
    // `tileSize` pixels (smaller tiles: fewer false meetings, more tiles to visit).
    void begin(int width, int height, int tileSize = 32);
    // The level of the next line of the batch (0 for the first).
    int place(const Box& box) { return place({&box, 1}, Order::Above); }
    // The level of the next item, reaching over the union of `boxes`.
    int place(std::span<const Box> boxes, Order order);
    int levels() const { return levels_; }

    // A line of the batch being drawn: its level, its index in the batch, its device points.
    struct Placed {
        int level;
        std::uint32_t line, polyline;
    };
    // The batch's lines, kept between frames so their buffer is reused.
    std::vector<Placed>& placed() { return placed_; }

private:
    struct Span {
        int c0, c1, r0, r1;
    };
    Span tiles(const Box& box) const;

    std::vector<Placed> placed_;
    std::vector<int> top_; // per tile: the highest level placed over it, or -1
    int columns_ = 0, rows_ = 0, levels_ = 0, tileSize_ = 32;
};

} // namespace orbo::render::gl
