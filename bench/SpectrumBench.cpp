// Per-frame costs of the spectrum path and of the generated idle scenes.
#include "audio/spectrum/SpectrumMath.h"
#include "patterns/PatternGenerator.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A repeatable test signal (seed 3): sines at 110, 440 and 1760 Hz sampled at 48 kHz, plus
// Gaussian noise with deviation 0.05.
std::vector<float> musicLike(std::size_t n) {
    std::mt19937 engine(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 48000.0;
        s[i] = float(0.3 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * 440 * t) +
                     0.1 * std::sin(2 * M_PI * 1760 * t)) +
               noise(engine);
    }
    return s;
}

void SpectrumCompute4096(benchmark::State& state) {
    const auto samples = musicLike(4096);
    for (auto _ : state)
        benchmark::DoNotOptimize(orbo::SpectrumMath::compute(samples, 48000.0));
}
BENCHMARK(SpectrumCompute4096);

void PatternGeneratorSpectrum(benchmark::State& state) {
    orbo::PatternGenerator generator;
    double t = 800000000.0;
    // The first call is made before timing, so its cost stays out of the measured loop.
    generator.spectrum(t);
    for (auto _ : state) {
        // Each iteration advances by one frame at 60 frames a second.
        t += 1.0 / 60.0;
        benchmark::DoNotOptimize(generator.spectrum(t));
    }
}
BENCHMARK(PatternGeneratorSpectrum);

// During a cross-fade each level evaluates two scenes.
void PatternGeneratorSpectrumCrossFade(benchmark::State& state) {
    orbo::PatternGenerator generator;
    double t = 800000000.0;
    generator.spectrum(t);
    // The calls at t and t + 100 set up the cross-fade; each iteration then asks for the same
    // time, t + 101, instead of advancing.
    generator.spectrum(t + 100.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.spectrum(t + 101.0));
}
BENCHMARK(PatternGeneratorSpectrumCrossFade);

} // namespace
