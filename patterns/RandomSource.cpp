#include "patterns/RandomSource.h"

#include <mutex>
#include <random>

namespace orbo {

namespace {

// Draws straight from the kernel's entropy pool; the idle patterns need a handful of
// numbers per scene or clip, so the cost does not matter.
class SystemRandom final : public RandomSource {
public:
    double uniform(double a, double b) override {
        std::lock_guard lock(mutex_);
        const double u = double(device_() >> 11) * 0x1.0p-53 * (1.0 + 0x1.0p-53); // [0, 1]
        return a + (b - a) * std::min(u, 1.0);
    }
    long long uniformInt(long long lo, long long hi) override {
        std::lock_guard lock(mutex_);
        return std::uniform_int_distribution<long long>(lo, hi)(device_);
    }

private:
    std::mutex mutex_;
    std::independent_bits_engine<std::random_device, 64, std::uint64_t> device_;
};

} // namespace

RandomSource& RandomSource::system() {
    static SystemRandom random;
    return random;
}

} // namespace orbo
