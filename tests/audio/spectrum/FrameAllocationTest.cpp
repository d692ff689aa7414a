// The spectrum and the generated scenes run every frame: they may allocate their result and
// working arrays, nothing else.
#include "audio/spectrum/SpectrumMath.h"
#include "patterns/PatternGenerator.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using orbo::test::countAllocations;

TEST(FrameAllocations, SpectrumAllocatesItsThreeWorkingArraysAndTheResult) {
    const std::vector<float> samples(4096, 0.25f);
    EXPECT_EQ(countAllocations([&] { auto r = orbo::SpectrumMath::compute(samples, 48000); }), 4);
}

TEST(FrameAllocations, GeneratedSceneAllocatesOnlyItsResult) {
    orbo::PatternGenerator generator;
    generator.spectrum(1000.0);
    EXPECT_EQ(countAllocations([&] { auto r = generator.spectrum(1001.0); }), 1);
    EXPECT_EQ(countAllocations([&] { auto r = generator.samples(1001.0, 48000, 4096); }), 1);
}

} // namespace
