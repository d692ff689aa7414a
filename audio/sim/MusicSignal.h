// A test signal like loud music, for benchmarks and offline checks: a chord progression of
// plucked harmonic tones (a new chord every 2 s), a kick every half second and hi-hat noise on
// the off-beats, mastered loud (about -10 dBFS RMS, peaks near full scale) as released music is.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace orbo {

class MusicSignal {
public:
    explicit MusicSignal(double sampleRate = 48000, std::uint32_t seed = 7);
    // The next sample, -1 … 1.
    float next();
    // count samples from where the signal stands.
    std::vector<float> take(std::size_t count);

private:
    double rate_;
    std::int64_t n_ = 0;
    std::mt19937 noise_;
    std::uniform_real_distribution<double> uniform_{-1.0, 1.0};
};

} // namespace orbo
