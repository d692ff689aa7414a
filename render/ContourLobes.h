// The "Rainbow lobes" style: the spectrum as a row of soft lobes mirrored about the axis,
// drawn as nested rainbow contour lines with a blurred outer glow; spins in perspective.
#pragma once

#include "render/canvas/Canvas.h"

#include <array>
#include <span>

namespace orbo::render {

class ContourSmoother {
public:
    std::array<double, 32> vals{}; // smoothed lobe levels 0–1 (first N used)
    double top = -45;              // reference level, dB
    double angle = 0;              // turn about the vertical axis, radians
    double depth = 0;              // spread of the lines in depth, 0–1
    double lastT = 0;              // 0: no previous frame
};

// The lobes' settings, with the counts already rounded (render/stored reads them).
struct ContourSettings {
    bool drift = false;
    long long bands = 16;
    long long rings = 32;
    double size = 0.4;
    bool spin = false;
    double spinSpeed = 0.3;
    double separation = 0.6;
};

namespace ContourLobes {

inline constexpr std::array<double, 5> hues{0.52, 0.34, 0.16, 0.07, -0.02};
inline constexpr std::size_t profileSamples = 181;

// One frame. spec may be empty; fewer than 140 values count as no spectrum.
void draw(Canvas& ctx, Size size, double t, std::span<const double> spec, ContourSmoother& sm,
          const ContourSettings& settings);

// The 14 rainbow colours for the frame (hue shift applied).
std::array<Color, 14> rainbow(double hueShift);

} // namespace ContourLobes
} // namespace orbo::render
