/*
 * Windows the block with Hann, runs the forward FFT and turns bins 1 to n/2 − 1 into amplitudes.
 * It then averages the squared amplitudes over each band's bin range and converts them to weighted
 * dB.
 */
#include "audio/spectrum/SpectrumMath.h"

#include "audio/spectrum/FFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbo::SpectrumMath {

double bandFrequency(int j) {
    // j = 0 gives 20 Hz and j = 139 gives 20000 Hz.
    return 20.0 * std::pow(1000.0, double(j) / double(bandCount - 1));
}

std::vector<double> compute(std::span<const float> samples, double sampleRate) {
    const std::size_t n = samples.size();
    if (n < 2 || (n & (n - 1)) != 0 || !(sampleRate > 0.0)) return {};

    // Symmetric Hann window.
    std::vector<double> re(n), im(n, 0.0);
    const double denom = double(n - 1);
    for (std::size_t i = 0; i < n; ++i)
        re[i] = double(samples[i]) * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / denom));
    FFT::transform(re, im, false);

    // The window halves a bin-centred sine's peak of A·n/2; 4/n brings it back to A.
    const std::size_t half = n / 2;
    std::vector<double> mag(half, 0.0);
    const double scale = 4.0 / double(n);
    for (std::size_t k = 1; k < half; ++k)
        mag[k] = scale * std::sqrt(re[k] * re[k] + im[k] * im[k]);

    std::vector<double> bands(bandCount, unresolvedDb);
    // Each band spans the midpoints to its neighbours' centres, clamped to 20 Hz and 20 kHz at the
    // ends; with n = 4096 at 48000 Hz, band 0 covers bin 2 alone.
    const double binsPerHz = double(n) / sampleRate;
    for (int j = 0; j < bandCount; ++j) {
        const double fc = bandFrequency(j);
        const double lo = j == 0 ? 20.0 : bandFrequency(j - 1);
        const double hi = j == bandCount - 1 ? 20000.0 : bandFrequency(j + 1);
        // std::round rounds halves away from zero.
        long a = std::lround((lo + fc) / 2.0 * binsPerHz);
        const long b = std::lround((hi + fc) / 2.0 * binsPerHz);
        if (a < 2) a = 1;
        // A band that starts at or past bin n/2 stays at unresolvedDb.
        if (a >= long(half)) continue;
        const long e = std::min(std::max(b, a), long(half) - 1);
        double sum = 0.0;
        for (long k = a; k <= e; ++k)
            sum += mag[k] * mag[k];
        // Multiplying by fc/1000 adds 3 dB per octave and leaves 1 kHz unchanged; the 1e-12 floor
        // keeps log10 finite, so no band goes below floorDb.
        const double power = sum / double(e - a + 1) * fc / 1000.0;
        bands[j] = 10.0 * std::log10(std::max(1e-12, power));
    }
    return bands;
}

} // namespace orbo::SpectrumMath
