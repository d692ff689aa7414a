// The ribbon: the spectrum as a luminous band pinched at both ends, with petals, a glowing
// edge and colour drift; in 3D it becomes the tube of RibbonTube. Memory in RibbonSmoother.
#pragma once

#include "render/canvas/Canvas.h"

#include <span>
#include <vector>

namespace orbo::render {

class RibbonSmoother {
public:
    static constexpr std::size_t sampleCount = 241;
    std::vector<double> vals = std::vector<double>(sampleCount, 0.0); // smoothed heights 0–1
    double top = -45;                                                 // reference level, dB
    double angle = 0;                                                 // turn, radians
    double lastT = 0;                                                 // 0: no previous frame
    double pitch = 0;                                                 // tilt, radians
    double phase = 0;                                                 // colour drift 0–1
};

// The ribbon's settings, as the stored keys give them (render/stored reads them).
struct RibbonSettings {
    bool tube3D = false;
    bool spinOn = false;
    bool drift = false;
    double randomness = 0;
    double spinSpeed = 0.3;
    double angleDeg = 30;
    double tiltDeg = 15;
    double solid = 0.5;
    double petals = 24;

    static constexpr long long maxPetals = 48;
    // Petals as a count: rounded, halves away from zero, at most maxPetals; a non-finite
    // value counts as 24.
    long long petalCount() const;
};

namespace Ribbon {

// The base palette, or with drift the cyclic palette shifted by the smoother's phase.
struct Palette {
    bool drift = false;
    double phase = 0;
    Color rgbaAt(double x) const;
};

// The drift palette at x; only the fractional part of x matters.
Color cyclic(double x);

// An open polyline through the points.
Path line(std::span<const Point> points);

// One frame: smooth the spectrum into the smoother, move the view, then draw the flat
// ribbon or hand over to the tube. spec may be empty (no spectrum).
void draw(Canvas& ctx, Size size, double t, std::span<const double> spec, const RibbonSettings& settings,
          RibbonSmoother& sm);

// The tube seen in 3D (turn and tilt from the smoother), for the amplitudes A.
void draw3D(Canvas& ctx, std::span<const double> A, double W, double x0, double span, double cy, double s,
            double solid, double t, const RibbonSettings& settings, const RibbonSmoother& sm);

} // namespace Ribbon
} // namespace orbo::render
