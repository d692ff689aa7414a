/*
 * Draws contour lobes: the spectrum is reduced to N band levels, smoothed into one profile curve,
 * and stroked as mirrored upper and lower outlines on a stack of rings that can spin in
 * perspective. draw() calls bandLevels, which also adapts sm.top, then eases the per-band values
 * in sm.vals, blurs neighbours and builds the profile. motion() advances the spin angle and depth
 * by the frame step, and Projection maps an offset and depth to screen x and a perspective factor.
 * The ContourSmoother carries levels, top, angle, depth and last time from one call to the next.
 */
#include "render/ContourLobes.h"

#include "render/RenderMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbo::render {

namespace ContourLobes {

namespace {

constexpr std::size_t spectrumBands = 140;

// Band levels 0–1 for N lobes; updates the reference level when there is a spectrum.
std::vector<double> bandLevels(std::span<const double> spec, std::size_t N, double sep, ContourSmoother& sm) {
    // Fewer than 140 bands, an empty span included, gives all-zero levels and leaves sm.top
    // unchanged.
    std::vector<double> lvl(N, 0.0);
    if (spec.size() < spectrumBands) return lvl;
    std::vector<double> target(N);
    double peak = -120, sum = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const double di = static_cast<double>(i), dn = static_cast<double>(N);
        // Each lobe takes an even slice of the 140 bands, at least one band wide. Example: with N
        // = 32, lobe 0 takes bands 0…3 and lobe 1 takes bands 4…7.
        const std::size_t lo = static_cast<std::size_t>(di / dn * 140);
        const std::size_t hi = std::min<std::size_t>(
            std::max(static_cast<std::size_t>((di + 1) / dn * 140), lo + 1), spectrumBands);
        double pk = -120;
        for (std::size_t j = lo; j < hi; ++j)
            pk = std::max(pk, spec[j]);
        // Adds a tilt of 1.5 per doubling of 20·1000^x/1000, where x is the lobe centre in 0…1:
        // about −8.5 at x = 0, 0 near x = 0.57 and +6.5 at x = 1.
        target[i] = pk + 1.5 * std::log2(20 * std::pow(1000.0, (di + 0.5) / dn) / 1000);
        peak = std::max(peak, target[i]);
        sum += target[i];
    }
    // sm.top closes 35% of the gap to a louder peak on each call and otherwise falls by 0.2, never
    // below −45.
    if (sm.top < peak)
        sm.top += 0.35 * (peak - sm.top);
    else
        sm.top -= 0.2;
    sm.top = std::max(sm.top, -45.0);

    const double mean = sum / static_cast<double>(N);
    // loud fades everything in between peaks of −60 and −35.
    const double loud = std::clamp((peak + 60) / 25, 0.0, 1.0);
    // Higher separation narrows D and raises pw, so lobes above the mean stand out more; at sep 1,
    // D = 12 and pw = 1.6.
    const double D = 22 - 10 * sep;
    const double pw = 1 + 0.6 * sep;
    // Bands at or below sm.top − 30 keep gain 0.55, rising to 1 at sm.top.
    const double floor = sm.top - 30;
    for (std::size_t i = 0; i < N; ++i) {
        // The base is 0.45 for a band at the mean, reaches 1 at 0.55 D above it and 0 at 0.45 D
        // below it.
        const double c = std::pow(std::clamp((target[i] - mean) / D + 0.45, 0.0, 1.0), pw);
        const double v = (target[i] - floor) / 30;
        const double g = v <= 0 ? 0.55 : 0.55 + 0.45 * std::min(v, 1.0);
        lvl[i] = g * c * loud;
    }
    return lvl;
}

std::vector<double> profile(const std::vector<double>& sm, double sep) {
    const std::size_t N = sm.size();
    // The bell width goes from 1.15 to 0.4 of a lobe spacing as sep goes from 0 to 1.
    const double w = (1.15 - 0.75 * sep) / static_cast<double>(N);
    std::vector<double> P(profileSamples);
    for (std::size_t k = 0; k < profileSamples; ++k) {
        const double x = static_cast<double>(k) / 180.0;
        double sum = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const double d = (x - (static_cast<double>(i) + 0.5) / static_cast<double>(N)) / w;
            // Terms beyond 3 widths would add less than e^−9 each and are skipped.
            if (std::abs(d) < 3) sum += std::exp(-d * d) * sm[i] * 1.1;
        }
        // Soft knee: sums above 0.6 approach 1 through tanh instead of growing without bound.
        if (sum >= 0.6) sum = 0.6 + 0.4 * std::tanh((sum - 0.6) / 0.4);
        const double lens = std::sin(pi * x);
        // A faint sine term lifts the middle slightly even in silence and is 0 at both ends.
        P[k] = 0.97 * sum + 0.03 * lens * lens;
    }
    // Lower separation gets two passes of the 1-4-6-4-1 filter for a rounder outline; indexes
    // outside 0…180 repeat the edge sample.
    const int passes = sep < 0.5 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<double> out(profileSamples);
        const auto at = [&](long i) { return P[static_cast<std::size_t>(std::clamp(i, 0L, 180L))]; };
        for (long k = 0; k <= 180; ++k)
            out[static_cast<std::size_t>(k)] =
                (at(k - 2) + 4 * at(k - 1) + 6 * at(k) + 4 * at(k + 1) + at(k + 2)) / 16;
        P = std::move(out);
    }
    return P;
}

// Rotates a point by the spin angle about the vertical axis, then scales it for a camera 2.2 W in
// front; the 0.2 W floor keeps the factor finite, at most 11, for points near or behind the
// camera.
struct Projection {
    double ca, sa, W, cx;
    // Screen x and perspective factor of a point at offset X and depth Z.
    std::pair<double, double> operator()(double X, double Z) const {
        const double x = X * ca + Z * sa;
        const double z = Z * ca - X * sa;
        const double Fc = 2.2 * W;
        const double p = Fc / std::max(Fc - z, 0.2 * W);
        return {x * p + cx, p};
    }
};

// While spinning, the angle grows with the square of spinSpeed, and depth eases towards 1 at a
// rate of 3 per second.
void motion(double dt, const ContourSettings& st, ContourSmoother& sm) {
    if (st.spin) {
        sm.angle += 0.9 * st.spinSpeed * st.spinSpeed * dt;
        sm.depth += std::min(3 * dt, 1.0) * (1 - sm.depth);
        return;
    }
    // When spin stops, the angle eases to the nearest whole turn and depth to 0 at a rate of 4 per
    // second; each snaps once within 0.002 so that it settles exactly.
    const double ease = std::min(4 * dt, 1.0);
    const double target = 2 * pi * roundHalfAway(sm.angle / (2 * pi));
    sm.angle += ease * (target - sm.angle);
    if (std::abs(target - sm.angle) < 0.002) sm.angle = target;
    sm.depth -= ease * sm.depth;
    if (sm.depth < 0.002) sm.depth = 0;
}

} // namespace

// Colour i sits at c = 4i/13 along hues[0]…hues[4]; for example, i = 5 gives c ≈ 1.54, 54% of the
// way from hues[1] to hues[2]. The shifted hue wraps into 0…1.
std::array<Color, 14> rainbow(double hueShift) {
    std::array<Color, 14> colors;
    for (int i = 0; i < 14; ++i) {
        const double c = 4.0 * i / 13.0;
        const int k = std::min(static_cast<int>(c), 4);
        const int k2 = std::min(k + 1, 4);
        const double g = c - k;
        double hue =
            (1 - g) * hues[static_cast<std::size_t>(k)] + g * hues[static_cast<std::size_t>(k2)] + hueShift;
        hue -= std::floor(hue);
        colors[static_cast<std::size_t>(i)] = Color::hsb(hue, 0.85, 1.0);
    }
    return colors;
}

void draw(Canvas& ctx, Size size, double t, std::span<const double> spec, ContourSmoother& sm,
          const ContourSettings& st) {
    const double W = size.width, H = size.height;
    // A non-finite separation falls back to 0.6, and the band count is clamped to 3…32.
    const double sep = std::clamp(std::isfinite(st.separation) ? st.separation : 0.6, 0.0, 1.0);
    const std::size_t N = static_cast<std::size_t>(std::clamp<long long>(st.bands, 3, 32));

    const std::vector<double> lvl = bandLevels(spec, N, sep, sm);
    for (std::size_t i = 0; i < N; ++i)
        sm.vals[i] += (lvl[i] > sm.vals[i] ? 0.6 : 0.12) * (lvl[i] - sm.vals[i]);
    // Each neighbour weighs a, 0.2 at sep 0 and 0 at sep 1; the edge bands use themselves as their
    // missing neighbour.
    const double a = 0.2 * (1 - sep), b = 1 - 2 * a;
    std::vector<double> smooth(N);
    for (std::size_t i = 0; i < N; ++i)
        smooth[i] = a * sm.vals[i == 0 ? 0 : i - 1] + b * sm.vals[i] + a * sm.vals[std::min(i + 1, N - 1)];
    const std::vector<double> P = profile(smooth, sep);

    const double sz = std::clamp(std::isfinite(st.size) ? st.size : 0.4, 0.1, 1.5);
    const double R = 0.42 * H * sz;
    // Line widths scale with height, never below 0.6 of their base width.
    const double s = std::max(0.6, H / 340);
    const double cx = 0.5 * W, cy = 0.5 * H;

    const double dt = cappedStep(sm.lastT, t);
    sm.lastT = t;
    motion(dt, st, sm);
    const Projection project{std::cos(sm.angle), std::sin(sm.angle), W, cx};

    const double hueShift = st.drift ? signedFraction(0.03 * t) : 0.0;
    const std::array<Color, 14> colorArray = rainbow(hueShift);
    const std::vector<Color> colors(colorArray.begin(), colorArray.end());
    // Gradient ends follow the projected ends of the axis at each depth, so colour stays tied to
    // position along it as it turns.
    const auto gradientAt = [&](double Z) {
        return LinearGradient::evenly(colors, {project(0.04 * W - cx, Z).first, cy},
                                      {project(0.96 * W - cx, Z).first, cy});
    };
    const StrokeStyle roundStyle{1.5 * s, LineCap::Round, LineJoin::Round, 10};

    Path axis;
    axis.moveTo({project(0.03 * W - cx, 0).first, cy});
    axis.lineTo({project(0.97 * W - cx, 0).first, cy});
    ctx.stroke(axis, gradientAt(0), roundStyle);

    // Upper and lower outlines of the profile at depth Z and height scale `radius`.
    const auto outlines = [&](double Z, double radius) {
        Path upper, lower;
        upper.reserve(profileSamples);
        lower.reserve(profileSamples);
        for (std::size_t k = 0; k < profileSamples; ++k) {
            const double X = 0.04 * W + static_cast<double>(k) * 0.92 * W / 180 - cx;
            const auto [x, p] = project(X, Z);
            const Point up{x, cy - P[k] * radius * p}, down{x, cy + P[k] * radius * p};
            if (k == 0) {
                upper.moveTo(up);
                lower.moveTo(down);
            } else {
                upper.lineTo(up);
                lower.lineTo(down);
            }
        }
        return std::pair{std::move(upper), std::move(lower)};
    };

    // The glow lies at the depth of the last, largest ring; at depth 0 every ring lies in the
    // plane Z = 0.
    const double Zo = 0.5 * 0.35 * W * sm.depth;
    {
        const auto [upper, lower] = outlines(Zo, R);
        const LinearGradient glow = gradientAt(Zo);
        const StrokeStyle style{3 * s, LineCap::Round, LineJoin::Round, 10};
        // save and restore confine the opacity and blur to the glow layer.
        ctx.save();
        ctx.setOpacity(0.55);
        ctx.addFilter(BlurFilter{5 * s});
        ctx.beginLayer();
        ctx.stroke(upper, glow, style);
        ctx.stroke(lower, glow, style);
        ctx.endLayer();
        ctx.restore();
    }

    // Fewer than 4 rings means 3; 25 or more get thinner lines (0.75); more than 64 is capped at
    // 64.
    long long L = st.rings;
    double factor = 1.0;
    if (st.rings < 4)
        L = 3;
    else if (st.rings > 64)
        L = 64, factor = 0.75;
    else if (st.rings >= 25)
        factor = 0.75;
    const StrokeStyle lineStyle{s * factor, LineCap::Round, LineJoin::Round, 10};
    for (long long r = 1; r <= L; ++r) {
        // Ring r takes fraction f: its depth runs from −0.5 to +0.5 of the span, its height grows
        // as f^0.9 of R and its opacity as 0.25 + 0.7 f, with the lower outline drawn at 75% of
        // that. Example: L = 4 and r = 2 give f = 0.5, Z = 0, and opacity 0.6 upper and 0.45
        // lower.
        const double f = static_cast<double>(r) / static_cast<double>(L);
        const double Zr = (f - 0.5) * 0.35 * W * sm.depth;
        const auto [upper, lower] = outlines(Zr, std::pow(f, 0.9) * R);
        const LinearGradient paint = gradientAt(Zr);
        ctx.setOpacity(0.7 * f + 0.25);
        ctx.stroke(upper, paint, lineStyle);
        ctx.setOpacity(0.75 * (0.7 * f + 0.25));
        ctx.stroke(lower, paint, lineStyle);
    }
    // The ring opacity was set without save/restore, so it is put back to 1 for later drawing.
    ctx.setOpacity(1);
}

} // namespace ContourLobes
} // namespace orbo::render
