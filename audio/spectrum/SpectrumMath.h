// Folds a block of mono samples into the 140-band display spectrum (dB), 20 Hz to 20 kHz
// on a logarithmic axis, weighted +3 dB per octave so that pink noise comes out flat.
#pragma once

#include <span>
#include <vector>

namespace orbo::SpectrumMath {

inline constexpr int bandCount = 140;
inline constexpr double unresolvedDb = -90.0; // a band the block cannot resolve
inline constexpr double floorDb = -120.0;     // power floor 1e-12

// Centre frequency of band j of 140: 20 · 1000^(j/139) Hz.
double bandFrequency(int j);

// 140 band levels in dB, or an empty list when the block has fewer than 2 samples, a
// length that is not a power of two, or a sample rate that is not above 0.
// Allocates its working arrays (2·n + n/2 doubles) and the result, nothing else.
std::vector<double> compute(std::span<const float> samples, double sampleRate);

} // namespace orbo::SpectrumMath
