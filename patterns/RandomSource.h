// The random source of the idle patterns. The application uses the system's; tests hand in
// their own to make scenes and clip choices predictable.
#pragma once

namespace orbo {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [a, b]; either end may come out.
    virtual double uniform(double a, double b) = 0;
    // Uniform whole number in lo … hi, both included.
    virtual long long uniformInt(long long lo, long long hi) = 0;

    // The system's random source (the kernel's entropy pool behind std::random_device).
    static RandomSource& system();
};

} // namespace orbo
