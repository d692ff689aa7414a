/*
 * Produces the idle display spectrum from five procedural scene formulas, plus a quiet three-tone
 * sample stream. spectrum() calls advance(), which creates the first scene on first use. Once a
 * scene outlives its random length, advance() keeps it as previous_ and starts a scene of another
 * kind. height() evaluates one scene at a band position, and spectrum() blends the previous scene
 * into the new one with a smoothstep over fadeSeconds. samples() depends only on t and the six
 * wave seeds drawn in the constructor.
 */
#include "patterns/PatternGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbo {

namespace {

constexpr int bandCount = 140;
constexpr double fadeSeconds = 4.0;

// An unnormalised bell with peak 1 at c; at x = c ± w it is e^−1, about 0.37.
double gauss(double x, double c, double w) {
    const double d = (x - c) / w;
    return std::exp(-d * d);
}

// The fractional part, in [0, 1) for negative y too: frac(−0.25) is 0.75.
double frac(double y) {
    return y - std::floor(y);
}

} // namespace

PatternGenerator::PatternGenerator(RandomSource& random) : random_(random) {
    for (double& w : waveSeed_)
        w = random_.uniform(0.0, 1.0);
}

Scene PatternGenerator::makeScene(int kind, double t) {
    Scene scene;
    scene.kind = kind;
    for (double& s : scene.seed)
        s = random_.uniform(0.0, 1.0);
    scene.start = t;
    scene.length = random_.uniform(25.0, 50.0);
    return scene;
}

void PatternGenerator::advance(double t) {
    if (!scene_) {
        // First call: the scene starts at t, so the fade below begins at 0 with no previous scene.
        scene_ = makeScene(int(random_.uniformInt(0, 4)), t);
        return;
    }
    if (t - scene_->start > scene_->length) {
        int kind = int(random_.uniformInt(0, 4));
        // Redraws until the kind differs, so two consecutive scenes never use the same formula.
        while (kind == scene_->kind)
            kind = int(random_.uniformInt(0, 4));
        previous_ = scene_;
        scene_ = makeScene(kind, t);
    }
}

std::vector<double> PatternGenerator::spectrum(double t) {
    advance(t);
    // b runs from 0 to 1 over 4 s from the scene start, and smoothstep eases both ends. Example:
    // at 1 s, b = 0.25 and c = 0.15625; at 2 s, both are 0.5.
    const double b = std::min((t - scene_->start) * (1.0 / fadeSeconds), 1.0);
    const double c = b * b * (3.0 - 2.0 * b); // smoothstep
    // After the fade the previous scene is dropped and no longer evaluated.
    if (b >= 1.0) previous_.reset();

    std::vector<double> levels(bandCount);
    for (int i = 0; i < bandCount; ++i) {
        // x is 0 at the first band and 1 at the last.
        const double x = double(i) / double(bandCount - 1);
        double v = height(*scene_, t, x);
        // The fading scene keeps moving with the current time while it fades.
        if (previous_) v = v * c + height(*previous_, t, x) * (1.0 - c);
        // Height 0…1 maps to −75…−15 dB.
        levels[i] = v * 60.0 - 75.0;
    }
    return levels;
}

double PatternGenerator::height(const Scene& scene, double t, double x) {
    const auto& s = scene.seed;
    double v = 0.0;
    switch (scene.kind) {
    case 0: // three drifting peaks
        for (int n = 0; n < 3; ++n) {
            // Centres swing within 0.12…0.88 and amplitudes within 0.25…0.95, each peak with its
            // own seeded phase and rate.
            const double c = 0.38 * std::sin(6.28 * s[4 + n] + (0.07 * s[1 + n] + 0.05) * t) + 0.5;
            const double w = 0.07 * s[7 + n] + 0.05;
            const double a = 0.35 * std::sin(6.28 * s[13 + n] + (0.3 * s[10 + n] + 0.2) * t) + 0.6;
            v += gauss(x, c, w) * a;
        }
        break;
    case 1: { // one sweeping peak with two neighbours and a ripple
        // p swings within 0.04…0.96; the neighbour centres are clamped to 0…1.
        const double p = 0.46 * std::sin(6.28 * s[2] + (0.1 * s[1] + 0.1) * t) + 0.5;
        v = 0.9 * gauss(x, p, 0.04) + 0.5 * gauss(x, std::min(p + 0.1, 1.0), 0.03) +
            0.35 * gauss(x, std::max(p - 0.12, 0.0), 0.05) +
            0.12 * (0.5 * std::sin(40.0 * x - 3.0 * t) + 0.5);
        break;
    }
    case 2: { // a beat: bass pulse with a wandering middle bump
        // The pulse jumps to 1 and decays at the start of each period of s[1] + 1.4 s (1.4…2.4 s);
        // the constant 0.1 is a floor.
        const double e = std::exp(-4.0 * frac(t / (s[1] + 1.4)));
        v = e * (0.95 * gauss(x, 0.12, 0.1) + 0.5 * gauss(x, 0.35, 0.12)) +
            0.25 * gauss(x, 0.2 * std::sin(0.3 * t) + 0.55, 0.15) * (0.5 + 0.5 * std::sin(2.1 * t)) + 0.1;
        break;
    }
    case 3: // eight plucked notes, each with two overtones just above it
        for (int n = 0; n < 8; ++n) {
            // Each note repeats every 3…8 s, offset by s[8 + n] of a period so that notes do not
            // strike together.
            const double period = 5.0 * s[n] + 3.0;
            const double u = (s[8 + n] * period + t) / period;
            const double env = std::exp(-4.0 * frac(u));
            // A sine-based hash of the strike number floor(u) and a seed gives each strike a new
            // pitch q in [0.08, 0.78).
            const double q =
                0.7 * frac(43758.5453 * std::sin(311.7 * std::floor(u) + 127.1 * s[16 + n])) + 0.08;
            v += env * (0.9 * gauss(x, q, 0.02) + 0.45 * gauss(x, std::min(q + 0.1, 1.0), 0.02) +
                        0.3 * gauss(x, std::min(q + 0.159, 1.0), 0.02));
        }
        break;
    case 4: // a rolling wave
        v = (0.3 + 0.25 * std::sin(6.28 * s[1] - 0.9 * t + 12.0 * x) +
             0.2 * std::sin(0.2 * t) * std::sin(6.28 * s[2] + 0.5 * t + 5.0 * x)) *
            (0.4 + 0.6 * gauss(x, 0.5, 0.6));
        break;
    default:
        break;
    }
    return std::clamp(v, 0.0, 1.0);
}

std::vector<float> PatternGenerator::samples(double t, double sampleRate, int count) const {
    // A count of zero or less, or a rate that is not positive (NaN included), gives no samples.
    if (count <= 0 || !(sampleRate > 0.0)) return {};
    // The amplitude swells between 0.048 and 0.12 with a period of about 9 s, so a sample never
    // exceeds 1.9 × 0.12 = 0.228 in magnitude.
    const double amplitude = ((0.5 * std::sin(0.7 * t) + 0.5) * 0.6 + 0.4) * 0.12;
    const double twoPi = 2.0 * std::numbers::pi;
    // Each tone lies between its base and 1.5× it: 70–105, 140–210 and 310–465 Hz.
    const double f1 = 70.0 * (1.0 + 0.5 * waveSeed_[0]);
    const double f2 = 140.0 * (1.0 + 0.5 * waveSeed_[1]);
    const double f3 = 310.0 * (1.0 + 0.5 * waveSeed_[2]);
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Absolute time keeps successive calls in phase.
        const double tau = double(i) / sampleRate + t;
        out[std::size_t(i)] =
            float(amplitude * (std::sin(twoPi * f1 * tau) + 0.6 * std::sin(twoPi * f2 * tau) +
                               0.3 * std::sin(twoPi * f3 * tau)));
    }
    return out;
}

} // namespace orbo
