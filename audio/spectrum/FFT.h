// In-place radix-2 complex FFT on two arrays of doubles. Stateless.
#pragma once

#include <span>

namespace orbo::FFT {

// Transforms re + i·im in place. The length must be a power of two and the same for both
// arrays; a length below 2 leaves them unchanged. The inverse divides by n.
// Forward convention: a cosine of amplitude A at bin k gives X[k] = A·n/2.
void transform(std::span<double> re, std::span<double> im, bool inverse);

} // namespace orbo::FFT
