// The four named colours of the interface (sRGB, opaque).
#pragma once

#include "render/canvas/Paint.h"

#include <QColor>

namespace orbo::render::Theme {

inline constexpr Color bg{20 / 255.0, 22 / 255.0, 26 / 255.0, 1};       // window background
inline constexpr Color muted{139 / 255.0, 146 / 255.0, 156 / 255.0, 1}; // secondary text
inline constexpr Color text{232 / 255.0, 234 / 255.0, 237 / 255.0, 1};  // primary text
inline constexpr Color red{192 / 255.0, 82 / 255.0, 74 / 255.0, 1};     // warnings

inline QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

} // namespace orbo::render::Theme
