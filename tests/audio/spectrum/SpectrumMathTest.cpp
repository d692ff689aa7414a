/*
 * Checks FFT::transform and SpectrumMath::compute against cases whose results are known exactly.
 * FFT::transform works in place on separate real and imaginary vectors, with a flag that selects
 * the inverse. The FFT tests cover an impulse, a forward-then-inverse round trip, a cosine sitting
 * on a bin, and length-one input. The SpectrumMath tests check that bad input is refused, that
 * compute yields 140 dB bands, the -120 floor for silence, the -90 value for unresolved bands,
 * where a 1 kHz tone lands, the weighting of low bands, and the top band's bin range.
 */
#include "audio/spectrum/SpectrumMath.h"

#include "audio/spectrum/FFT.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace orbo;

namespace {

// Unwindowed: sample i is amplitude·sin(2π·hz·i/rate).
std::vector<float> sine(double hz, double rate, std::size_t n, double amplitude = 1.0) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

TEST(FFT, ImpulseGivesAllOnes) {
    std::vector<double> re(16, 0.0), im(16, 0.0);
    re[0] = 1.0;
    // Only x[0] is nonzero, so every bin sums 1·e^0 = 1.
    FFT::transform(re, im, false);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_DOUBLE_EQ(re[i], 1.0);
        EXPECT_DOUBLE_EQ(im[i], 0.0);
    }
}

TEST(FFT, ForwardThenInverseIsIdentity) {
    std::vector<double> re(1024), im(1024);
    for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = std::sin(0.37 * double(i)) + 0.1 * double(i % 7);
        im[i] = std::cos(1.3 * double(i));
    }
    const auto re0 = re, im0 = im;
    FFT::transform(re, im, false);
    // The forward pass is unscaled, as the impulse test shows, so a round trip within 1e-9 means
    // the inverse divides by n.
    FFT::transform(re, im, true);
    for (std::size_t i = 0; i < re.size(); ++i) {
        EXPECT_NEAR(re[i], re0[i], 1e-9);
        EXPECT_NEAR(im[i], im0[i], 1e-9);
    }
}

TEST(FFT, CosineAtBinGivesHalfNTimesAmplitude) {
    const std::size_t n = 256, k = 10;
    std::vector<double> re(n), im(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        re[i] = 0.5 * std::cos(2.0 * std::numbers::pi * k * i / n);
    FFT::transform(re, im, false);
    // A real cosine splits into halves at bins k and n−k, so bin 10 gets 0.5·256/2 = 64.
    EXPECT_NEAR(re[k], 0.5 * n / 2, 1e-9);
    EXPECT_NEAR(im[k], 0.0, 1e-9);
}

TEST(FFT, ShortInputIsLeftAlone) {
    std::vector<double> re{3.0}, im{4.0};
    FFT::transform(re, im, false);
    EXPECT_EQ(re[0], 3.0);
    EXPECT_EQ(im[0], 4.0);
}

TEST(SpectrumMath, InvalidInputGivesNoSpectrum) {
    // 4095 samples are already too few; a rate that is zero, negative or NaN is refused as well.
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(4095, 0.1f), 48000).empty());
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(1, 0.1f), 48000).empty());
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(), 48000).empty());
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(4096, 0.1f), 0).empty());
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(4096, 0.1f), -48000).empty());
    EXPECT_TRUE(SpectrumMath::compute(std::vector<float>(4096, 0.1f), std::nan("")).empty());
}

TEST(SpectrumMath, SilenceSitsOnTheFloor) {
    const auto bands = SpectrumMath::compute(std::vector<float>(4096, 0.0f), 48000);
    ASSERT_EQ(bands.size(), 140u);
    for (double b : bands)
        EXPECT_EQ(b, -120.0);
}

TEST(SpectrumMath, BandsAboveHalfTheBlockAreUnresolved) {
    const auto bands = SpectrumMath::compute(sine(440, 22050, 4096), 22050);
    ASSERT_EQ(bands.size(), 140u);
    // At 22050 Hz the top bands lie beyond what a 4096-sample block resolves; these read exactly
    // -90, apart from the -120 silence floor.
    for (int j = 0; j < 128; ++j)
        EXPECT_NE(bands[j], -90.0) << j;
    for (int j = 128; j < 140; ++j)
        EXPECT_EQ(bands[j], -90.0) << j;
}

TEST(SpectrumMath, FullScaleKiloHertzPeaksInBand79) {
    const auto bands = SpectrumMath::compute(sine(1000, 48000, 4096), 48000);
    ASSERT_EQ(bands.size(), 140u);
    const auto peak = std::max_element(bands.begin(), bands.end()) - bands.begin();
    EXPECT_EQ(peak, 79);
    // A full-scale sine lands about -6 dB in band 79, whose centre is near 1014 Hz.
    EXPECT_NEAR(bands[79], -6.0, 1.0);
    EXPECT_NEAR(SpectrumMath::bandFrequency(79), 1014.0, 1.0);
}

TEST(SpectrumMath, LowBandsShareOneBinWeightedByTheirOwnCentre) {
    // 23.4375 Hz = 2·48000/4096, which places the tone exactly on bin 2.
    const auto bands = SpectrumMath::compute(sine(23.4375, 48000, 4096), 48000); // bin 2
    ASSERT_EQ(bands.size(), 140u);
    // Bands 0 and 1 read the same bin; the weighting fc/1000 sets them apart by exactly
    // 10·log10(fc1/fc0).
    EXPECT_NEAR(bands[1] - bands[0], 10.0 * std::log10(SpectrumMath::bandFrequency(1) / 20.0), 1e-9);
    // The expected gap uses 20 Hz as band 0's centre.
    EXPECT_NEAR(bands[7] - bands[0], 10.0 * std::log10(SpectrumMath::bandFrequency(7) / 20.0), 1e-9);
}

TEST(SpectrumMath, TopBandCoversBins1665To1707) {
    // Only bin 1700 carries energy: the top band averages it over its 43 bins.
    const double rate = 48000, n = 4096;
    // 1700·48000/4096 falls exactly on bin 1700, inside the top band; 1660 falls on bin 1660, just
    // below its first bin, 1665.
    const auto one = SpectrumMath::compute(sine(1700 * rate / n, rate, 4096), rate);
    const auto outside = SpectrumMath::compute(sine(1660 * rate / n, rate, 4096), rate);
    ASSERT_EQ(one.size(), 140u);
    EXPECT_GT(one[139], outside[139] + 20.0);
}

} // namespace
