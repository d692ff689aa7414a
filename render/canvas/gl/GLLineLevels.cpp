#include "render/canvas/gl/GLLineLevels.h"

#include <algorithm>
#include <cmath>

namespace orbo::render::gl {

void LineLevels::begin(int width, int height) {
    columns_ = std::max(1, (width + tileSize - 1) / tileSize);
    rows_ = std::max(1, (height + tileSize - 1) / tileSize);
    top_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), -1);
    levels_ = 0;
}

int LineLevels::place(const Box& box) {
    // Reaches beyond the target fold onto its border tiles: still never a missed meeting.
    const auto column = [&](double x) {
        return std::clamp(static_cast<int>(std::floor(x / tileSize)), 0, columns_ - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(static_cast<int>(std::floor(y / tileSize)), 0, rows_ - 1);
    };
    int c0 = column(box.x0), c1 = column(box.x1), r0 = row(box.y0), r1 = row(box.y1);
    if (!(box.x1 >= box.x0 && box.y1 >= box.y0)) { // not a number: it may reach anywhere
        c0 = r0 = 0;
        c1 = columns_ - 1;
        r1 = rows_ - 1;
    }
    int below = -1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            below = std::max(below, top_[static_cast<std::size_t>(r * columns_ + c)]);
    const int level = below + 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            top_[static_cast<std::size_t>(r * columns_ + c)] = level;
    levels_ = std::max(levels_, level + 1);
    return level;
}

} // namespace orbo::render::gl
