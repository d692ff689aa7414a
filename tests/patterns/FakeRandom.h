// A predictable random source for tests: scripted values first, then a seeded generator.
#pragma once

#include "patterns/RandomSource.h"

#include <deque>
#include <random>

namespace orbo::test {

class FakeRandom : public RandomSource {
public:
    explicit FakeRandom(unsigned seed = 1) : engine_(seed) {}
    std::deque<double> uniforms;    // next results of uniform(), as fractions of [a, b]
    std::deque<long long> integers; // next results of uniformInt()

    double uniform(double a, double b) override {
        double u;
        if (!uniforms.empty()) {
            u = uniforms.front();
            uniforms.pop_front();
        } else {
            u = std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
        }
        return a + (b - a) * u;
    }
    long long uniformInt(long long lo, long long hi) override {
        if (!integers.empty()) {
            const long long v = integers.front();
            integers.pop_front();
            return v;
        }
        return std::uniform_int_distribution<long long>(lo, hi)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

} // namespace orbo::test
