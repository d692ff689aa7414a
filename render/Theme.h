// The colours of the interface (sRGB), in one place: the four named theme colours, the violet
// accent of the controls and the surfaces of Qt's own widgets. Every widget and the Qt palette
// (ThemePalette.h) take their colours from here.
#pragma once

#include "render/canvas/Paint.h"

#include <QColor>

namespace orbo::render::Theme {

inline constexpr Color bg{20 / 255.0, 22 / 255.0, 26 / 255.0, 1};       // window background
inline constexpr Color muted{139 / 255.0, 146 / 255.0, 156 / 255.0, 1}; // secondary text
inline constexpr Color text{232 / 255.0, 234 / 255.0, 237 / 255.0, 1};  // primary text
inline constexpr Color red{192 / 255.0, 82 / 255.0, 74 / 255.0, 1};     // warnings

// The accent: lit buttons, slider tracks, ticked boxes, highlighted items of lists and menus.
inline constexpr Color accent{0.49, 0.30, 1.00, 1};
// The outlines of buttons, pop-ups and the panel's frame, and focus rings.
inline constexpr Color accentLine{0.61, 0.43, 1.00, 1};
// The surfaces of Qt's own widgets: fields and lists (base), buttons (raised).
inline constexpr Color base{30 / 255.0, 33 / 255.0, 38 / 255.0, 1};
inline constexpr Color raised{44 / 255.0, 47 / 255.0, 54 / 255.0, 1};

inline QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}
// The colour at the given opacity (an outline at 0.8, a dimmed text at 0.4).
inline QColor qcolor(const Color& c, double opacity) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a * opacity));
}

} // namespace orbo::render::Theme
