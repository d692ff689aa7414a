// Counts the heap allocations of a test binary that links orbo_test_counting_allocator, which
// replaces the global operator new with one that counts. Such a binary holds only the cases
// that count, since every allocation in it goes through the counter.
#pragma once

namespace orbo::test {

// Allocations made so far through operator new, on every thread.
long heapAllocations();

template <typename F> long countAllocations(F&& f) {
    const long before = heapAllocations();
    f();
    return heapAllocations() - before;
}

} // namespace orbo::test
