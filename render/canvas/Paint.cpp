/*
 * Builds colours from hue, saturation and brightness, and gradients whose stops are spaced evenly
 * from 0 to 1.
 */
#include "render/canvas/Paint.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

Color Color::hsb(double hue, double saturation, double brightness, double a) {
    // Hue wraps into 0–1 and is scaled to six sectors: hue 1.25 becomes h = 1.5, which is sector 1
    // with f = 0.5.
    const double h = (hue - std::floor(hue)) * 6.0;
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double v = std::clamp(brightness, 0.0, 1.0);
    // Caps the sector at 5 in case floating-point rounding yields h = 6.
    const int sector = std::min(static_cast<int>(h), 5);
    const double f = h - sector;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}

LinearGradient LinearGradient::evenly(const std::vector<Color>& colors, Point start, Point end) {
    LinearGradient gradient{start, end, {}};
    gradient.stops.reserve(colors.size());
    // One colour gets location 0 and an empty list gets no stops. Three colours land at 0, 0.5 and
    // 1.
    const double last = colors.size() > 1 ? static_cast<double>(colors.size() - 1) : 1.0;
    for (std::size_t i = 0; i < colors.size(); ++i)
        gradient.stops.push_back({colors[i], static_cast<double>(i) / last});
    return gradient;
}

} // namespace orbo::render
