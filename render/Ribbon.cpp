/*
 * Draws one frame of the spectrum ribbon. smoothHeights turns the spectrum into 0–1 heights kept
 * in the RibbonSmoother, and moveView eases its turn, tilt and drift phase. draw then builds
 * per-sample amplitudes pinched to zero at both ends and either passes them to draw3D or draws the
 * flat band: a fill, scaled petal copies and glowing outer edges. The smoother carries all state
 * between frames, so each frame must reuse the same smoother, and heights are smoothed before the
 * view moves and the amplitudes are built.
 */
#include "render/Ribbon.h"

#include "render/RenderMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orbo::render {

// std::min caps the rounded count at maxPetals, so a stored 100 gives 48 petals.
long long RibbonSettings::petalCount() const {
    // A hand-edited count must not stall a frame: no more petals than the slider offers (the
    // tube's strands stop at the same number).
    return std::min<long long>(roundedCount(petals, 24), maxPetals);
}

namespace Ribbon {

namespace {

// One gradient stop: its position along the width (0–1) and its colour components.
struct Stop {
    double at, r, g, b, a;
};
// Both end stops have alpha 0, so the flat band fades out at its pinched tips; the inner positions
// are the thresholds rgbaAt uses to pick a segment.
constexpr std::array<Stop, 6> basePalette{{{0, 0.24, 0.79, 0.79, 0},
                                           {0.18, 0.24, 0.79, 0.79, 0.9},
                                           {0.42, 0.49, 0.30, 1.00, 0.95},
                                           {0.62, 0.84, 0.36, 0.69, 0.95},
                                           {0.82, 1.00, 0.62, 0.35, 0.9},
                                           {1, 1.00, 0.62, 0.35, 0}}};
// The first and last entries are equal, so cyclic wraps from x near 1 back to 0 without a jump.
constexpr std::array<Color, 5> driftPalette{{{0.24, 0.79, 0.79, 1},
                                             {0.49, 0.30, 1.00, 1},
                                             {0.84, 0.36, 0.69, 1},
                                             {1.00, 0.62, 0.35, 1},
                                             {0.24, 0.79, 0.79, 1}}};

LinearGradient baseShading(double W, const Palette& palette) {
    LinearGradient g{{0, 0}, {W, 0}, {}};
    if (!palette.drift) {
        for (const Stop& s : basePalette)
            g.stops.push_back({{s.r, s.g, s.b, s.a}, s.at});
        return g;
    }
    // 25 stops at p = k/24 with opacity min(p, 1−p)/0.18, capped at 1, times 0.92: p = 1/24 gives
    // about 0.23 × 0.92 ≈ 0.21, and both ends get 0.
    for (int k = 0; k <= 24; ++k) {
        const double p = k / 24.0;
        g.stops.push_back(
            {cyclic(palette.phase + p).opacity(std::min(std::min(1 - p, p) / 0.18, 1.0) * 0.92), p});
    }
    return g;
}

LinearGradient fillShading(double W, double solid, const Palette& palette) {
    // solid at or below 0.5, or NaN, keeps the base gradient; above it, alpha is pushed towards 1
    // by 2(solid−0.5), so alpha 0.25 at solid 0.75 becomes 0.625, and solid 1 is opaque.
    if (!(solid > 0.5)) return baseShading(W, palette);
    LinearGradient g{{0, 0}, {W, 0}, {}};
    for (int k = 0; k <= 24; ++k) {
        const double p = k / 24.0;
        const Color c = palette.rgbaAt(p);
        g.stops.push_back({{c.r, c.g, c.b, c.a + (1 - c.a) * 2 * (solid - 0.5)}, p});
    }
    return g;
}

// Heights from the spectrum (with the reference level), or a collapse without one.
void smoothHeights(std::span<const double> spec, RibbonSmoother& sm) {
    const std::size_t m = sm.vals.size();
    // Fewer than 21 bins counts as no spectrum: heights halve each frame and the reference level
    // is left as it is.
    if (spec.size() < 21) {
        for (double& v : sm.vals)
            v *= 0.5;
        return;
    }
    const std::size_t n = spec.size();
    std::vector<double> target(m);
    double peak = -120;
    // Each of the m samples maps to a fractional bin index and interpolates between two
    // neighbouring bins. f runs geometrically from 20 to 20000, and 1.5·log2(f/1000) tilts the
    // level by 1.5 per doubling, zero at f = 1000: about −8.5 at the first sample and +6.5 at the
    // last.
    for (std::size_t i = 0; i < m; ++i) {
        const double ti = static_cast<double>(i) / static_cast<double>(m - 1);
        const double u = ti * static_cast<double>(n - 1);
        const std::size_t lo = std::min(static_cast<std::size_t>(u), n - 1);
        const std::size_t hi = std::min(lo + 1, n - 1);
        const double frac = u - static_cast<double>(lo);
        const double f = 20 * std::pow(1000.0, ti);
        target[i] = (1 - frac) * spec[lo] + frac * spec[hi] + 1.5 * std::log2(f / 1000);
        peak = std::max(peak, target[i]);
    }
    // The reference level closes 35% of the gap to a higher peak and otherwise sinks 0.2 per
    // frame, never below −45.
    if (peak > sm.top)
        sm.top += 0.35 * (peak - sm.top);
    else
        sm.top -= 0.2;
    sm.top = std::max(sm.top, -45.0);
    for (std::size_t i = 0; i < m; ++i) {
        // The 38 below the reference level map to 0–1, then ^1.5: a target 19 below gives 0.5^1.5
        // ≈ 0.35. Rising heights take 90% of the step, falling ones 50%, so peaks jump up and
        // decay.
        const double norm = std::pow(std::clamp((target[i] - (sm.top - 38)) / 38, 0.0, 1.0), 1.5);
        const double k = norm > sm.vals[i] ? 0.9 : 0.5;
        sm.vals[i] += k * (norm - sm.vals[i]);
    }
}

// Returns whether the 3D view is requested.
bool moveView(double t, double dt, const RibbonSettings& st, RibbonSmoother& sm) {
    const bool want3D = st.tube3D || st.spinOn;
    const double angleT = want3D ? st.angleDeg * pi / 180 : 0;
    const double tiltT = want3D ? st.tiltDeg * pi / 180 : 0;
    // At dt = 1/60 the angle and tilt close about 6.7% of their gap per frame.
    const double ease = std::min(4 * dt, 1.0);
    if (st.spinOn) {
        // Spin rate is 0.9·speed² rad/s, swayed by ±60%·randomness: the default speed 0.3 gives
        // 0.081 rad/s.
        sm.angle += 0.9 * st.spinSpeed * st.spinSpeed * (1 + 0.6 * st.randomness * std::sin(0.7 * t)) * dt;
    } else {
        // The target is angleT shifted by the whole number of turns nearest the current angle, so
        // easing after a spin takes the short way. At angle 7.0 and angleT 0.524, (7.0−0.524)/2π ≈
        // 1.03 rounds to 1, giving a target of 6.807.
        const double target = angleT + 2 * pi * roundHalfAway((sm.angle - angleT) / (2 * pi));
        sm.angle += ease * (target - sm.angle);
        // The angle snaps to angleT itself, dropping the extra turns. When the view is flat that
        // value is exactly 0, which lets draw leave the 3D path.
        if (std::abs(target - sm.angle) < 0.002) sm.angle = angleT;
    }
    sm.pitch += ease * (tiltT - sm.pitch);
    if (std::abs(tiltT - sm.pitch) < 0.002) sm.pitch = tiltT;
    // Only with drift on does the phase advance, by 0.05 per second: one colour cycle every 20 s.
    if (st.drift) sm.phase = signedFraction(sm.phase + 0.05 * dt);
    return want3D;
}

// x is kept and y is scaled towards cy by f. out is resized, so one buffer is reused for every
// petal.
void scaleAbout(std::span<const Point> in, double cy, double f, std::vector<Point>& out) {
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = {in[i].x, cy + (in[i].y - cy) * f};
}

// Each call starts a new subpath, so one Path can gather many separate lines; an empty span adds
// nothing.
void appendLine(Path& path, std::span<const Point> points) {
    if (points.empty()) return;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
}

// Upper edge left to right, then lower edge right to left, closed into one band; the extra
// reserved slot is for the close.
Path outline(std::span<const Point> upper, std::span<const Point> lower) {
    Path p;
    p.reserve(upper.size() + lower.size() + 1);
    appendLine(p, upper);
    for (std::size_t i = lower.size(); i-- > 0;)
        p.lineTo(lower[i]);
    p.close();
    return p;
}

} // namespace

Color cyclic(double x) {
    // Fractional part × 4 picks one of four segments. The min keeps k at 3 when x−floor(x) rounds
    // to 1 for a tiny negative x. For example, x = 0.6 gives c = 2.4, so k = 2 and g = 0.4 blend
    // entries 2 and 3.
    const double c = (x - std::floor(x)) * 4;
    const int k = std::min(static_cast<int>(c), 3);
    const double g = c - k;
    const Color& a = driftPalette[static_cast<std::size_t>(k)];
    const Color& b = driftPalette[static_cast<std::size_t>(k + 1)];
    return {a.r + g * (b.r - a.r), a.g + g * (b.g - a.g), a.b + g * (b.b - a.b), 1};
}

Color Palette::rgbaAt(double x) const {
    if (drift) {
        const Color c = cyclic(phase + x);
        // The same end ramp as the drift gradient, but with an opacity floor of 0.25, so colours
        // taken here never vanish at the tips: x = 0.02 gives 0.92 × 0.11 ≈ 0.10, raised to 0.25.
        const double q = std::min(1 - x, x) / 0.18;
        return c.opacity(q >= 1 ? 0.92 : std::max(0.92 * q, 0.25));
    }
    // x = 0.5 falls in segment 2, u = (0.5−0.42)/0.2 = 0.4. The clamp holds the end colours for x
    // outside 0–1.
    const std::size_t j = x <= 0.18 ? 0 : x <= 0.42 ? 1 : x <= 0.62 ? 2 : x <= 0.82 ? 3 : 4;
    const Stop& a = basePalette[j];
    const Stop& b = basePalette[j + 1];
    const double u = std::clamp((x - a.at) / (b.at - a.at), 0.0, 1.0);
    return {a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b),
            std::max(a.a + u * (b.a - a.a), 0.25)};
}

Path line(std::span<const Point> points) {
    return Path::polyline(points);
}

void draw(Canvas& ctx, Size size, double t, std::span<const double> spec, const RibbonSettings& st,
          RibbonSmoother& sm) {
    const double W = size.width, H = size.height;
    // A 3% margin each side, the band centred vertically, and amplitude up to 0.42 of the height.
    // s scales strokes, with 1 at a height of 340 and never below 0.6.
    const double x0 = 0.03 * W, span = 0.94 * W, cy = 0.5 * H, amp = 0.42 * H;
    const double s = std::max(0.6, H / 340);
    const std::size_t m = sm.vals.size();

    smoothHeights(spec, sm);
    // dt is measured from the previous frame's time, and lastT is updated straight after so the
    // next frame measures from this one.
    const double dt = cappedStep(sm.lastT, t);
    sm.lastT = t;
    const bool want3D = moveView(t, dt, st, sm);

    std::vector<double> A(m);
    // A 1-6-1 smoothing over neighbours (clamped at the ends), scaled by amp, plus a 1.5 minimum
    // thickness, times sin(π·ti)^0.55, which is 1 at the middle and 0 at both ends.
    for (std::size_t i = 0; i < m; ++i) {
        const double ti = static_cast<double>(i) / static_cast<double>(m - 1);
        const double prev = sm.vals[i == 0 ? 0 : i - 1], cur = sm.vals[i],
                     next = sm.vals[std::min(i + 1, m - 1)];
        A[i] =
            ((prev + 6 * cur + next) * 0.125 * amp + 1.5) * std::pow(std::max(0.0, std::sin(pi * ti)), 0.55);
    }
    const double r = st.randomness;
    // wobble is the average of two travelling sines, in −1 to 1. The factor 1 + 0.7·r·wobble is
    // floored at 0.2, which only bites for r above about 1.14.
    if (r > 0) {
        const Turn fast = Turn::of(5.3 * t), slow = Turn::of(2 - 3.1 * t);
        for (std::size_t i = 0; i < m; ++i) {
            const double di = static_cast<double>(i);
            const double wobble = 0.5 * (Turn::of(1.7 * di) + fast).s + 0.5 * (Turn::of(0.53 * di) + slow).s;
            A[i] *= std::max(1 + 0.7 * r * wobble, 0.2);
        }
    }

    // The 3D path also runs while the angle or tilt is still easing back to zero, so leaving 3D
    // animates out.
    if (want3D || sm.angle != 0 || sm.pitch != 0) {
        draw3D(ctx, A, W, x0, span, cy, s, st.solid, t, st, sm);
        return;
    }

    // Edge wave depth grows with randomness. Upper and lower edges use different spatial
    // frequencies and speeds, so they never mirror each other.
    const double w = 0.45 * r + 0.06;
    std::vector<Point> upper(m), lower(m);
    const Turn upperWave = Turn::of(1.2 * t), lowerWave = Turn::of(1 - 1.6 * t);
    for (std::size_t i = 0; i < m; ++i) {
        const double ti = static_cast<double>(i) / static_cast<double>(m - 1);
        const double x = x0 + span * ti;
        upper[i] = {x, cy - (1 + w * (Turn::of(3.4 * pi * ti) + upperWave).s) * A[i]};
        lower[i] = {x, cy + (1 + w * (Turn::of(4.6 * pi * ti) + lowerWave).s) * A[i]};
    }

    const Palette palette{st.drift, sm.phase};
    const LinearGradient base = baseShading(W, palette);
    const LinearGradient fillPaint = fillShading(W, st.solid, palette);

    // Fill opacity is 1.3·solid capped at 1: solid 0.5 gives 0.65.
    ctx.setOpacity(std::min(1.3 * st.solid, 1.0));
    ctx.fill(outline(upper, lower), fillPaint, FillRule::NonZero);
    ctx.setBlendMode(BlendMode::PlusLighter);
    ctx.setOpacity(1);

    const long long petals = st.petalCount();
    // For P petals, P−1 inner copies are scaled towards cy by k/P and filled normally at
    // layerOpacity (P = 24 gives ≈ 0.34). Their edges are gathered into one path and stroked once,
    // additively, at 0.22.
    if (petals >= 2) {
        const double P = static_cast<double>(petals);
        const double layerOpacity = std::min(1.6 / P + 0.35 * st.solid + 0.1, 0.6);
        Path edges;
        std::vector<Point> su, sl;
        for (long long k = 1; k < petals; ++k) {
            const double f = static_cast<double>(k) / P;
            scaleAbout(upper, cy, f, su);
            scaleAbout(lower, cy, f, sl);
            ctx.setOpacity(layerOpacity);
            ctx.setBlendMode(BlendMode::Normal);
            ctx.fill(outline(su, sl), fillPaint, FillRule::NonZero);
            appendLine(edges, su);
            appendLine(edges, sl);
        }
        ctx.setBlendMode(BlendMode::PlusLighter);
        ctx.setOpacity(0.22);
        ctx.stroke(edges, base, StrokeStyle{0.8 * s, LineCap::Round, LineJoin::Round, 10});
        ctx.setOpacity(1);
    }

    // The glow filter is added before the two outer edges are stroked with the base gradient.
    ctx.addFilter(GlowFilter{{0.61, 0.43, 1.00, 0.9}, 8 * s});
    ctx.stroke(line(upper), base, 3 * s);
    ctx.stroke(line(lower), base, 3 * s);
}

} // namespace Ribbon
} // namespace orbo::render
