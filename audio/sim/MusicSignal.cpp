/*
 * Synthesizes the signal one sample at a time from a frame counter, so the output depends only on
 * the rate, the seed and how many samples have been taken; take just calls next repeatedly.
 */
#include "audio/sim/MusicSignal.h"

#include <algorithm>
#include <cmath>

namespace orbo {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double chords[4][3] = {
    {130.81, 164.81, 196.00}, {110.00, 130.81, 164.81}, {87.31, 110.00, 130.81}, {98.00, 123.47, 146.83}};
constexpr double loudness = 3.0; // through the soft limit: about -10 dBFS RMS
} // namespace

MusicSignal::MusicSignal(double sampleRate, std::uint32_t seed) : rate_(sampleRate), noise_(seed) {}

float MusicSignal::next() {
    const double t = double(n_++) / rate_;
    const double beat = std::fmod(t, 0.5);
    // The chord changes every 2 s and cycles through the four rows: at t = 5.3 s, int(2.65) % 4
    // picks row 2.
    const auto& chord = chords[int(t / 2.0) % 4];
    double v = 0;
    for (int note = 0; note < 3; ++note)
        for (int h = 1; h <= 6; ++h)
            v += 0.12 / h * std::exp(-beat * (2.0 + h)) * std::sin(2 * pi * chord[note] * h * t);
    // The kick's pitch starts at 110 Hz on each beat and falls toward 50 Hz as exp(-30·beat)
    // decays.
    v += 0.5 * std::exp(-beat * 18) * std::sin(2 * pi * (50 + 60 * std::exp(-beat * 30)) * t);
    const double off = std::fmod(t + 0.25, 0.5);
    v += 0.08 * std::exp(-off * 40) * uniform_(noise_);
    return float(std::tanh(v * loudness)); // a soft limit, as mastering does
}

std::vector<float> MusicSignal::take(std::size_t count) {
    std::vector<float> out(count);
    for (float& s : out)
        s = next();
    return out;
}

} // namespace orbo
