// The real-time callbacks allocate nothing: every allocation of this process is counted
// while the simulated platform pumps input blocks and pulls output blocks.
#include "ModelFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The C library's own allocators are declared under these names so the replacements below can
// forward to them without calling themselves again.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
// Only allocations made while this flag is set are counted, so fixture setup and teardown stay out
// of the total.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// Relaxed ordering is enough because only the final count is read, after counting has been
// switched off.
void note() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    note();
    return __libc_realloc(p, size);
}
// A zero-byte request is turned into one byte because operator new must return a distinct non-null
// pointer, while malloc(0) may return null and would then throw by mistake.
void* operator new(std::size_t size) {
    note();
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Array new goes through the scalar operator new, so each array allocation is counted exactly
// once.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Freeing is not counted, since the test asserts only that nothing is allocated; std::free is not
// replaced, so it releases memory that came from __libc_malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orbo::test {
namespace {

TEST_F(ModelFixture, CallbacksAllocateNothing) {
    platform.addDevice(input(1, "Interface", 4));
    platform.addDevice(output(2, "Speaker"));
    settings.setValue(keys::outputDeviceName, "Speaker");
    DisplayModel& m = makeModel();
    // Play-through must be on, so that each pullOutput also runs the output callback's path.
    ASSERT_TRUE(CaptureProbe::of(m).outEnabled.load());
    const Block tone = sine(4, 512, 440, 48000, 0.5f);
    const Block big = sine(4, 8192, 440, 48000, 0.5f);
    // The output buffers are sized before counting starts, so the test's own storage is not
    // counted.
    std::vector<float> left(8192), right(8192);

    // A check that the hook sees allocations at all.
    counting = true;
    // A number repeated ten times into a QString has to allocate, so a count of zero later cannot
    // come from a hook that never fires; exchange(0) clears this count for the real measurement.
    const QString probe = QString::number(12345678).repeated(10);
    counting = false;
    ASSERT_GE(allocations.exchange(0), 1);

    counting = true;
    // 200 rounds of 512 frames put 102400 frames through the input callback, which is the floor
    // checked on writeIndex at the end.
    for (int round = 0; round < 200; ++round) {
        platform.pumpInput(tone.span(), 512);
        platform.pullOutput(512, left.data(), right.data()); // priming, then playing
        // At rounds 0 and 100 the offset becomes 2, and at 50 and 150 it becomes 0, so the channel
        // pair is moved while audio flows and that move is counted too.
        if (round % 50 == 0) CaptureProbe::of(m).pairOffset = round % 100 == 0 ? 2 : 0;
    }
    // 8192 frames is the largest block the input callback accepts, so this pumps the biggest legal
    // block.
    platform.pumpInput(big.span(), 8192);
    platform.pumpInput(big.span(), 9000); // ignored
    // Sixty pulls of 8192 frames ask for far more than was pumped, so the output drains and runs
    // its under-run path.
    for (int i = 0; i < 60; ++i)
        platform.pullOutput(8192, left.data(), right.data()); // under-run
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(CaptureProbe::of(m).outPrimed.load() || CaptureProbe::of(m).outRead.load() > 0)
        << "the output did play";
    // The 102400 frames of the loop plus the 8192-frame block give a writeIndex of 110592, above
    // this bound.
    EXPECT_GT(CaptureProbe::of(m).writeIndex.load(), 200 * 512);
}

} // namespace
} // namespace orbo::test
