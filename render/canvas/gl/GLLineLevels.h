// Levels for the lines of a batch: a line goes one level above the highest earlier line
// whose reach meets its own, so the lines of one level share no pixel and can go to the GPU
// in one pass, while each line still lands over every earlier line it overlaps. Reaches are
// compared through a grid of coarse tiles, which may see a meeting where there is none (one
// level more) but never misses one.
#pragma once

#include "render/canvas/Paint.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orbo::render::gl {

class LineLevels {
public:
    struct Box {
        double x0, y0, x1, y1; // device pixels, the line's whole reach
    };
    // Starts a batch on a target of this size in device pixels.
    void begin(int width, int height);
    // The level of the next line of the batch (0 for the first).
    int place(const Box& box);
    int levels() const { return levels_; }

    static constexpr int tileSize = 32;

    // A line of the batch being drawn: its level, its index in the batch, its device points.
    struct Placed {
        int level;
        std::uint32_t line, polyline;
    };
    // The batch's lines, kept between frames so their buffer is reused.
    std::vector<Placed>& placed() { return placed_; }

private:
    std::vector<Placed> placed_;
    std::vector<int> top_; // per tile: the highest level placed over it, or -1
    int columns_ = 0, rows_ = 0, levels_ = 0;
};

} // namespace orbo::render::gl
