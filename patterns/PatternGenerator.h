// Generated idle scenes: a display spectrum that drifts through five scene formulas with
// 4-second cross-fades, and a sample stream of three soft tones. UI thread only.
#pragma once

#include "patterns/RandomSource.h"

#include <array>
#include <optional>
#include <vector>

namespace orbo {

struct Scene {
    int kind = 0;                  // 0 … 4, the scene formula
    std::array<double, 24> seed{}; // uniform in [0, 1]
    double start = 0;              // seconds since the reference date
    double length = 0;             // seconds, uniform in [25, 50]
};

class PatternGenerator {
public:
    explicit PatternGenerator(RandomSource& random = RandomSource::system());

    // Advances the scene schedule to time t and returns 140 levels in dB (−75 … −15).
    std::vector<double> spectrum(double t);
    // count samples of the three-tone stream starting at time t; joins up across calls.
    std::vector<float> samples(double t, double sampleRate, int count) const;

    // One scene's value at frequency position x (0 … 1), clamped to [0, 1].
    static double height(const Scene& scene, double t, double x);

    const std::optional<Scene>& scene() const { return scene_; }
    const std::optional<Scene>& previous() const { return previous_; }
    const std::array<double, 6>& waveSeed() const { return waveSeed_; }

private:
    void advance(double t);
    Scene makeScene(int kind, double t);

    RandomSource& random_;
    std::optional<Scene> scene_;
    std::optional<Scene> previous_;
    std::array<double, 6> waveSeed_{};
};

} // namespace orbo
