// The four classic styles (analyzer, EQ graph, mirrored bars, waveform), drawn in a
// 340 × 340 design space that is stretched to the view, with their memory in WaveSmoother.
#pragma once

#include "render/KnobWaveStyle.h"
#include "render/PictureSources.h"
#include "render/canvas/Canvas.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace orbo::render {

class WaveSmoother {
public:
    double level = 0;
    double phase = 0;
    double lastTime = 0; // 0: no previous frame
    std::array<double, 41> bars{};
    std::array<double, 40> aBars{};
    std::array<double, 40> aPeaks{};
    double aTop = -45;
    double bTop = -45;
    std::array<double, 140> eq{};
    double eqTop = -45;
    double scopePeak = 0;

    struct Step {
        double level;
        double phase;
        bool live;
    };
    // Eases the level towards target, advances the phase by the frame's time step.
    Step step(double target, double now);
};

namespace WaveBackdrop {

inline constexpr double designSize = 340;

// The style's content rectangle in the design space (the four backdrop styles only).
Rect contentRect(KnobWaveStyle style);

// Open polyline: point i is (i · spacing, values[i]).
Path linePath(std::span<const double> values, double spacing);

// Spectra shorter than this count as no spectrum.
inline constexpr std::size_t minSpectrum = 21;

void drawAnalyzer(Canvas& ctx, Size design, WaveSmoother& sm, double level, double phase, bool live,
                  std::span<const double> spectrum);
void drawEQGraph(Canvas& ctx, Size design, WaveSmoother& sm, double level, bool live,
                 std::span<const double> spectrum);
void drawBars(Canvas& ctx, Size design, WaveSmoother& sm, double level, double phase, bool live,
              std::span<const double> spectrum);
void drawClassic(Canvas& ctx, Size design, WaveSmoother& sm, double phase, double amplitude,
                 std::span<const float> samples);

// One timeline frame: smooth the level, fetch the spectrum (analyzer, EQ graph, bars) or the
// samples (classic), map the content rectangle onto the view and draw. Other styles draw nothing.
void drawFrame(Canvas& ctx, Size view, double now, KnobWaveStyle style, const PictureSources& sources,
               WaveSmoother& sm);

} // namespace WaveBackdrop
} // namespace orbo::render
