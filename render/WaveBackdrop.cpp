/*
 * Draws the four backdrop styles of a knob picture. drawFrame eases the live level through
 * WaveSmoother::step, fetches a spectrum or a block of samples from the picture sources, maps the
 * style's content rectangle onto the view and calls one draw function. Each draw function eases
 * its own arrays in the WaveSmoother towards fresh targets on every call: bars, peak caps,
 * auto-range tops and the scope peak. The same smoother has to be passed frame after frame for the
 * motion to stay continuous. When no usable spectrum is given but the level is live, procedural
 * shapes driven by level and phase stand in.
 */
#include "render/WaveBackdrop.h"

#include "render/RenderMath.h"

#include <algorithm>
#include <cmath>

namespace orbo::render {

// Rises fast (half the gap per call) and falls slowly (18 %), so a jump from 0 to 1 gives 0.5,
// then 0.75, then 0.875. The phase rate grows with the level, from 4 at rest to 16 at level 1,
// times the step from cappedStep.
WaveSmoother::Step WaveSmoother::step(double target, double now) {
    const double k = target > level ? 0.5 : 0.18;
    level += (target - level) * k;
    // lastTime moves on every call, even in silence, so the first step after a quiet spell is
    // measured from the previous frame and not from before the silence.
    const double prev = lastTime;
    lastTime = now;
    // Below 0.015 the level counts as silent: the phase stops and live is false, so the draw
    // functions drop their idle shapes.
    if (level > 0.015) {
        const double dt = cappedStep(prev, now);
        phase += (std::pow(level, 0.7) * 12.0 + 4.0) * dt;
    }
    return {level, phase, level > 0.015};
}

namespace WaveBackdrop {

namespace {

const Color violet{0.61, 0.43, 1.00, 1};
const Color indigo{0.49, 0.30, 1.00, 1};

// Log spacing from 20 at j = 0 to 20 000 at j = count − 1; with count 3, j = 1 gives 20 · √1000 ≈
// 632.
double frequency(std::size_t j, std::size_t count) {
    return 20.0 * std::pow(1000.0, static_cast<double>(j) / static_cast<double>(count - 1));
}

// Zero at 1000 and +1.5 per doubling: 20 gets about −8.5 and 20 000 about +6.5, which lifts the
// high end against the low end.
double tilt(double hz) {
    return 1.5 * std::log2(hz / 1000.0);
}

// Peak of the tilted spectrum in each of `count` equal slices of the log axis.
template <std::size_t N> std::array<double, N> spectrumBands(std::span<const double> spectrum) {
    std::array<double, N> band{};
    const std::size_t m = spectrum.size();
    for (std::size_t i = 0; i < N; ++i) {
        // hi is at least lo + 1, so every band reads one or more bins even when there are fewer
        // bins than bands. With m = 21 and N = 40, bands 0 and 1 both read bin 0 only.
        const std::size_t lo = m * i / N;
        const std::size_t hi = std::min(m, std::max(lo + 1, m * (i + 1) / N));
        // A band whose bins all sit below −120 reports −120.
        double best = -120;
        for (std::size_t j = lo; j < hi; ++j)
            best = std::max(best, spectrum[j] + tilt(frequency(j, m)));
        band[i] = best;
    }
    return band;
}

// Slow peak follower: rises by a share of the gap, falls a fixed step, never below −45 dB.
void autoRange(double& top, double mx, double rise, double fall) {
    // Example: top −45, a new maximum of −20 and rise 0.25 give top −38.75.
    if (mx > top)
        top += (mx - top) * rise;
    else
        top -= fall;
    top = std::max(top, -45.0);
}

// Maps the window [top − range, top] onto 0–1. With top −20 and range 26, a band at −33 gives 0.5.
double mapBand(double v, double top, double range) {
    return std::clamp((v - (top - range)) / range, 0.0, 1.0);
}

// The fractional part of a scaled sine, in [0, 1). The same i and seed always give the same value.
double pseudoRandom(double i, double seed) {
    const double r = std::sin(i * 12.9898 + seed) * 43758.5453;
    return r - std::floor(r);
}

// The seed changes only when floor(phase · 5) steps, so each bar's jitter holds for a fifth of a
// phase unit and then jumps. The result lies in [0.3, 1).
double idleFactor(std::size_t i, double phase) {
    return pseudoRandom(static_cast<double>(i), std::floor(phase * 5.0) * 78.233) * 0.7 + 0.3;
}

// Starts at −120, the same floor that spectrumBands uses.
template <std::size_t N> double largest(const std::array<double, N>& values) {
    double mx = -120;
    for (double v : values)
        mx = std::max(mx, v);
    return mx;
}

// An empty span, which is what drawFrame passes when it has no spectrum, fails here as well.
bool usable(std::span<const double> spectrum) {
    return spectrum.size() >= minSpectrum;
}

Path segment(Point a, Point b) {
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

} // namespace

// The part of the 340 square that each style actually draws in; drawFrame stretches it to 92 % of
// the view. Any other style gets the whole square.
Rect contentRect(KnobWaveStyle style) {
    switch (style) {
    case KnobWaveStyle::analyzer:
        return {57, 68, 226, 214};
    case KnobWaveStyle::eqGraph:
        return {57, 74, 226, 192};
    case KnobWaveStyle::bars:
        return {0, 53, 340, 234};
    case KnobWaveStyle::classic:
        return {0, 50, 340, 240};
    default:
        return {0, 0, designSize, designSize};
    }
}

// Empty input gives an empty path. With spacing 2, 171 values span x 0 to 340.
Path linePath(std::span<const double> values, double spacing) {
    Path path;
    if (values.empty()) return path;
    path.reserve(values.size());
    path.moveTo({0, values[0]});
    for (std::size_t i = 1; i < values.size(); ++i)
        path.lineTo({static_cast<double>(i) * spacing, values[i]});
    return path;
}

// Draws 40 vertical bars with falling peak caps. With a spectrum, targets are the band peaks
// mapped into a 26-unit window under the followed top aTop. Without one but live, targets slope
// from 1 at the left to 0.35 at the right, scaled by level^0.8 and jittered. Otherwise targets
// stay 0 and the bars only decay.
void drawAnalyzer(Canvas& ctx, Size, WaveSmoother& sm, double level, double phase, bool live,
                  std::span<const double> spectrum) {
    constexpr std::size_t n = 40;
    std::array<double, n> target{};
    if (usable(spectrum)) {
        const auto band = spectrumBands<n>(spectrum);
        autoRange(sm.aTop, largest(band), 0.25, 0.15);
        for (std::size_t i = 0; i < n; ++i)
            target[i] = mapBand(band[i], sm.aTop, 26);
    } else if (live) {
        for (std::size_t i = 0; i < n; ++i)
            target[i] =
                (1.0 - 0.65 * static_cast<double>(i) / (n - 1)) * std::pow(level, 0.8) * idleFactor(i, phase);
    }

    // Bar pitch is 225.216 / 40 ≈ 5.63; starting at x 57.392, the bars end at 282.608.
    const double s = 225.216 / n;
    const LinearGradient shading{
        {0, 277.916},
        {0, 72.641},
        {{{0.49, 0.30, 1.00, 0.95}, 0}, {{0.61, 0.43, 1.00, 0.95}, 0.6}, {{0.84, 0.36, 0.69, 0.95}, 1}}};
    const StrokeStyle style{0.66 * s, LineCap::Round, LineJoin::Miter, 10};
    // The glow stays on the canvas state for everything drawn afterwards, because filters
    // accumulate until a restore.
    ctx.addFilter(GlowFilter{violet.opacity(0.7), 4});
    for (std::size_t i = 0; i < n; ++i) {
        const double b = sm.aBars[i];
        // Up 70 % of the gap per frame, down 16 %.
        const double bar = b + (target[i] - b) * (target[i] > b ? 0.7 : 0.16);
        sm.aBars[i] = bar;
        // The cap is max(bar, cap − 0.012): a cap at 0.5 over a bar at 0.3 falls to 0.488.
        sm.aPeaks[i] = bar <= sm.aPeaks[i] - 0.012 ? sm.aPeaks[i] - 0.012 : bar;
        const double x = (static_cast<double>(i) + 0.5) * s + 57.392;
        // Bars grow up from y 277.916; a bar of 1 reaches about 70.6.
        ctx.stroke(segment({x, 277.916}, {x, 275.916 - 205.275 * bar}), shading, style);
        // Caps below 0.04 are not drawn, so silent bars show no stray marks.
        if (sm.aPeaks[i] > 0.04) {
            const double y = 274.916 - 205.275 * sm.aPeaks[i];
            ctx.stroke(segment({x - 0.25 * s, y}, {x + 0.25 * s, y}), Color{0.86, 0.80, 1.00, 0.9}, 2.0);
        }
    }
}

// Draws a filled curve of 140 points over a fixed grid. Each point samples one spectrum bin rather
// than a band peak, adds the tilt for its own position and is mapped into a 50-unit window under
// eqTop. Without a spectrum but live, a falling slope scaled by the level is used instead.
void drawEQGraph(Canvas& ctx, Size, WaveSmoother& sm, double level, bool live,
                 std::span<const double> spectrum) {
    constexpr std::size_t n = 140;
    const Color base{0.18, 0.48, 0.96, 1};
    constexpr double left = 57.392, right = 282.608, top = 76.16, bottom = 263.84;

    Path grid;
    for (double x : {87.266, 109.865, 132.464, 162.338, 184.937, 207.536, 237.410, 260.009}) {
        grid.moveTo({x, top});
        grid.lineTo({x, bottom});
    }
    for (int k = 0; k <= 6; ++k) {
        grid.moveTo({left, top + 31.28 * k});
        grid.lineTo({right, top + 31.28 * k});
    }
    ctx.stroke(grid, Color::white().opacity(0.09), 1.0);
    ctx.stroke(segment({184.937, top}, {184.937, bottom}), Color::white().opacity(0.16), 1.0);

    std::array<double, n> target{};
    if (usable(spectrum)) {
        const std::size_t m = spectrum.size();
        std::array<double, n> r{};
        for (std::size_t i = 0; i < n; ++i)
            r[i] = spectrum[std::min(m * i / n, m - 1)] + tilt(frequency(i, n));
        autoRange(sm.eqTop, largest(r), 0.25, 0.15);
        for (std::size_t i = 0; i < n; ++i)
            target[i] = mapBand(r[i], sm.eqTop, 50);
    } else if (live) {
        for (std::size_t i = 0; i < n; ++i)
            target[i] = (0.85 - 0.55 * static_cast<double>(i) / (n - 1)) * std::pow(level, 0.8);
    }
    // Eased in place, 60 % of the gap upwards and 15 % downwards.
    for (std::size_t i = 0; i < n; ++i)
        sm.eq[i] += (target[i] - sm.eq[i]) * (target[i] > sm.eq[i] ? 0.6 : 0.15);

    std::vector<Point> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A 1-2-1 smoothing in which the end points repeat their own value; neighbours 0, 1, 0
        // show 0.5.
        const double shown = (sm.eq[i == 0 ? 0 : i - 1] + 2 * sm.eq[i] + sm.eq[std::min(i + 1, n - 1)]) / 4;
        points[i] = {left + static_cast<double>(i) * 225.216 / (n - 1), 261.84 - 185.68 * shown};
    }
    Path area;
    // The reserve counts the move to the bottom-left corner, the n points, the line to the
    // bottom-right corner and the close.
    area.reserve(n + 3);
    area.moveTo({left, bottom});
    for (Point p : points)
        area.lineTo(p);
    area.lineTo({right, bottom});
    area.close();
    ctx.fill(area, LinearGradient{{0, top}, {0, bottom}, {{base.opacity(0.55), 0}, {base.opacity(0.08), 1}}},
             FillRule::NonZero);

    ctx.addFilter(GlowFilter{base.opacity(0.8), 4});
    ctx.stroke(Path::polyline(points), Color{0.45, 0.68, 1.00, 0.95},
               StrokeStyle{1.8, LineCap::Butt, LineJoin::Round, 10});
}

// Draws 41 bars mirrored about y 170. Spectrum targets are raised to the power 1.4, which keeps
// low values low so peaks stand out. The live idle shape is a sine arch that peaks mid-width,
// falls 30 % towards the right and is jittered.
void drawBars(Canvas& ctx, Size, WaveSmoother& sm, double level, double phase, bool live,
              std::span<const double> spectrum) {
    constexpr std::size_t n = 41;
    std::array<double, n> target{};
    if (usable(spectrum)) {
        const auto band = spectrumBands<n>(spectrum);
        autoRange(sm.bTop, largest(band), 0.35, 0.2);
        for (std::size_t i = 0; i < n; ++i)
            target[i] = std::pow(mapBand(band[i], sm.bTop, 30), 1.4);
    } else if (live) {
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / (n - 1);
            target[i] = std::pow(std::sin(pi * t), 0.45) * (1 - 0.3 * t) * std::pow(level, 0.8) *
                        idleFactor(i, phase);
        }
    }

    // Pitch 340 / 41 ≈ 8.29, so the bars fill the full width.
    const double s = designSize / n;
    const LinearGradient shading{{0, 0},
                                 {340, 0},
                                 {{indigo.opacity(0), 0},
                                  {indigo.opacity(0.95), 0.12},
                                  {{0.72, 0.61, 1.00, 1}, 0.5},
                                  {indigo.opacity(0.95), 0.88},
                                  {indigo.opacity(0), 1}}};
    ctx.addFilter(GlowFilter{violet.opacity(0.8), 5});
    const StrokeStyle style{0.62 * s, LineCap::Round, LineJoin::Miter, 10};
    for (std::size_t i = 0; i < n; ++i) {
        const double b = sm.bars[i];
        sm.bars[i] = b + (target[i] - b) * (target[i] > b ? 0.85 : 0.3);
        // The half height has a floor of 1.5, so a silent bar is still a 3-unit stub.
        const double half = sm.bars[i] * 113 + 1.5;
        const double x = (static_cast<double>(i) + 0.5) * s;
        ctx.stroke(segment({x, 170 - half}, {x, 170 + half}), shading, style);
    }
}

// Draws a waveform trace with a faint filled area down to its centre line y 170. With 1024 or more
// samples it shows real audio; with fewer it draws a procedural wave whose size is set by
// amplitude.
void drawClassic(Canvas& ctx, Size, WaveSmoother& sm, double phase, double amplitude,
                 std::span<const float> samples) {
    constexpr int points = 171;
    std::vector<double> y(points);
    const std::size_t n = samples.size();
    if (n >= 1024) {
        // The window holds up to 1537 samples, which is c = 1536 spans.
        const std::size_t b = std::min<std::size_t>(n, 1537);
        const std::size_t c = b - 1;
        std::size_t d = 0;
        // The search only runs when there are spare samples. It looks for the first rise through
        // zero no later than n − b, so d + c stays inside the block; with no such crossing, d
        // stays 0.
        if (n > 1537) {
            for (std::size_t k = 1; k <= n - b; ++k) {
                if (samples[k - 1] < 0 && samples[k] >= 0) {
                    d = k;
                    break;
                }
            }
        }
        double peak = 0;
        for (std::size_t k = d; k < d + c; ++k)
            peak = std::max(peak, static_cast<double>(std::abs(samples[k])));
        // The peak decays 3 % per frame unless a louder block arrives.
        sm.scopePeak = std::max(peak, 0.97 * sm.scopePeak);
        // The peak used for gain is at least 0.02, so gain is at most 5250; a peak of 0.003 or
        // less gives gain 0 and a flat line. Example: peak 0.5 gives gain 210, which moves a
        // sample of 0.5 by 105 units.
        const double gain = sm.scopePeak > 0.003 ? 105.0 / std::max(0.02, sm.scopePeak) : 0.0;
        for (int i = 0; i < points; ++i) {
            const std::size_t lo = d + c * static_cast<std::size_t>(i) / points;
            const std::size_t hi =
                std::min(n, std::max(lo + 1, d + c * static_cast<std::size_t>(i + 1) / points));
            double pick = 0;
            for (std::size_t k = lo; k < hi; ++k)
                if (std::abs(samples[k]) > std::abs(pick)) pick = samples[k];
            // Square root of a sine arch: ends pinned to 170 at i = 0 and 170, full size mid-way.
            const double envelope = std::sqrt(std::max(0.0, std::sin(pi * i / 170.0)));
            y[static_cast<std::size_t>(i)] = 170 - envelope * pick * gain;
        }
    } else {
        // The noise seed steps every sixth of a phase unit, while the three sines drift
        // continuously with the phase.
        const double seed = std::floor(6 * phase) * 78.233;
        for (int i = 0; i < points; ++i) {
            const double t = i / 170.0;
            const double wave =
                0.45 * std::sin(18 * pi * t + 2.3 * phase) + 0.3 * std::sin(42 * pi * t - 3.1 * phase + 1) +
                0.15 * std::sin(94 * pi * t + 5.3 * phase + 2) + 0.9 * (pseudoRandom(i, seed) - 0.5);
            y[static_cast<std::size_t>(i)] =
                170 + amplitude * std::pow(std::max(0.0, std::sin(pi * t)), 0.7) * wave;
        }
    }

    const LinearGradient shading{{0, 0},
                                 {340, 0},
                                 {{violet.opacity(0), 0},
                                  {violet.opacity(0.95), 0.15},
                                  {{0.75, 0.63, 1.00, 1}, 0.5},
                                  {violet.opacity(0.95), 0.85},
                                  {violet.opacity(0), 1}}};
    const Path trace = linePath(y, 2);
    // The fill closes the trace down to the centre line. It is drawn at 22 % opacity, and opacity
    // is set back to 1 before the glowing stroke.
    Path area = trace;
    area.lineTo({340, 170});
    area.lineTo({0, 170});
    area.close();
    ctx.setOpacity(0.22);
    ctx.fill(area, shading, FillRule::NonZero);
    ctx.setOpacity(1);
    ctx.addFilter(GlowFilter{violet.opacity(0.8), 5});
    ctx.stroke(trace, shading, StrokeStyle{2.2, LineCap::Butt, LineJoin::Round, 10});
}

// The translate and scale calls below act on the canvas directly and are not undone here.
void drawFrame(Canvas& ctx, Size view, double now, KnobWaveStyle style, const PictureSources& sources,
               WaveSmoother& sm) {
    if (!isBackdropStyle(style)) return;
    const double level = sources.levelNow();
    // NaN or infinite levels count as 0; others are clamped to 0–1.
    const double liveLevel = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    const WaveSmoother::Step st = sm.step(liveLevel, now);

    std::optional<std::vector<double>> spectrum;
    std::optional<std::vector<float>> samples;
    // Only the data the style needs is fetched. A missing source leaves the optional empty, which
    // becomes an empty span and so counts as no data.
    if (style == KnobWaveStyle::classic) {
        if (sources.samples) samples = sources.samples();
    } else if (sources.spectrum) {
        spectrum = sources.spectrum();
    }

    const Rect r = contentRect(style);
    // Example: a 400 × 400 view and the analyzer rectangle (226 × 214) give a 16-unit margin,
    // scales 368 / 226 ≈ 1.63 and 368 / 214 ≈ 1.72, and the rectangle's corner (57, 68) shifted to
    // the origin.
    ctx.translate(0.04 * view.width, 0.04 * view.height);
    ctx.scale(0.92 * view.width / r.width, 0.92 * view.height / r.height);
    ctx.translate(-r.x, -r.y);

    const Size design{designSize, designSize};
    const std::span<const double> spec =
        spectrum ? std::span<const double>(*spectrum) : std::span<const double>();
    switch (style) {
    case KnobWaveStyle::analyzer:
        drawAnalyzer(ctx, design, sm, st.level, st.phase, st.live, spec);
        break;
    case KnobWaveStyle::eqGraph:
        drawEQGraph(ctx, design, sm, st.level, st.live, spec);
        break;
    case KnobWaveStyle::bars:
        drawBars(ctx, design, sm, st.level, st.phase, st.live, spec);
        break;
    case KnobWaveStyle::classic: {
        // Live amplitude runs from 1 to 93; level 0.5 gives 0.5^0.75 · 92 + 1 ≈ 55.7. When silent
        // it is 1.
        const double amplitude = st.live ? std::pow(st.level, 0.75) * 92 + 1 : 1;
        drawClassic(ctx, design, sm, st.phase, amplitude,
                    samples ? std::span<const float>(*samples) : std::span<const float>());
        break;
    }
    default:
        break;
    }
}

} // namespace WaveBackdrop
} // namespace orbo::render
