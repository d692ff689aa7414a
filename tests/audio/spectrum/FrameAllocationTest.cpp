// The spectrum and the generated scenes run every frame: they may allocate their result and
// working arrays, nothing else.
#include "audio/spectrum/SpectrumMath.h"
#include "patterns/PatternGenerator.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

template <typename F> long countAllocations(F&& f) {
    const long before = allocations.load();
    f();
    return allocations.load() - before;
}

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
