/*
 * Computes an iterative radix-2 FFT in place: a bit-reversal reordering, then log2(n) stages of
 * butterflies, then for the inverse a 1/n scale. The sign of the twiddle angle alone tells forward
 * from inverse.
 */
#include "audio/spectrum/FFT.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace orbo::FFT {

void transform(std::span<double> re, std::span<double> im, bool inverse) {
    const std::size_t n = re.size();
    if (n < 2 || im.size() != n) return;

    // Bit-reversal permutation.
    std::size_t j = 0;
    // j tracks the bit reversal of i by adding 1 from the top bit down; with n = 8, i = 1 gives j
    // = 4 and i = 3 gives j = 6. Swapping only when i < j exchanges each pair once.
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t bit = n >> 1;
        while (j & bit) {
            j &= ~bit;
            bit >>= 1;
        }
        j |= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }

    // Butterflies; the twiddle factor advances by complex multiplication, which keeps
    // the cost at one cos/sin pair per stage.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double theta = (inverse ? 2.0 : -2.0) * std::numbers::pi / double(len);
        const double stepRe = std::cos(theta);
        const double stepIm = std::sin(theta);
        const std::size_t halfLen = len / 2;
        for (std::size_t s = 0; s < n; s += len) {
            double wRe = 1.0, wIm = 0.0;
            for (std::size_t k = 0; k < halfLen; ++k) {
                const std::size_t a = s + k, b = a + halfLen;
                // t is w·x[b]; position a gets x[a] + t and position b gets x[a] − t, both from
                // the saved old x[a].
                const double tRe = wRe * re[b] - wIm * im[b];
                const double tIm = wRe * im[b] + wIm * re[b];
                const double uRe = re[a], uIm = im[a];
                re[a] = uRe + tRe;
                im[a] = uIm + tIm;
                re[b] = uRe - tRe;
                im[b] = uIm - tIm;
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }

    if (inverse) {
        const double scale = 1.0 / double(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}

} // namespace orbo::FFT
