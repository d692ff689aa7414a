#include "patterns/PatternGenerator.h"

#include "FakeRandom.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace orbo;
using orbo::test::FakeRandom;

namespace {

double expectedLevel(const Scene& scene, double t, int i) {
    return PatternGenerator::height(scene, t, double(i) / 139.0) * 60.0 - 75.0;
}

TEST(PatternGenerator, FirstCallIsTheNewSceneAloneAtFullWeight) {
    FakeRandom random;
    PatternGenerator generator(random);
    const double t = 800000000.0;
    const auto levels = generator.spectrum(t);
    ASSERT_EQ(levels.size(), 140u);
    ASSERT_TRUE(generator.scene());
    EXPECT_FALSE(generator.previous());
    EXPECT_EQ(generator.scene()->start, t);
    EXPECT_GE(generator.scene()->length, 25.0);
    EXPECT_LE(generator.scene()->length, 50.0);
    for (int i = 0; i < 140; ++i)
        EXPECT_DOUBLE_EQ(levels[i], expectedLevel(*generator.scene(), t, i));
}

TEST(PatternGenerator, LateCallSwitchesAndFadesFromTheOldSceneAtTheCurrentTime) {
    FakeRandom random;
    PatternGenerator generator(random);
    generator.spectrum(1000.0);
    const Scene first = *generator.scene();

    const double late = 1000.0 + 3600.0; // long after the scene ended
    auto levels = generator.spectrum(late);
    ASSERT_TRUE(generator.previous());
    EXPECT_EQ(generator.previous()->kind, first.kind);
    EXPECT_EQ(generator.scene()->start, late);
    // At the switch the old scene still has full weight, evaluated at the current time.
    for (int i = 0; i < 140; ++i)
        EXPECT_NEAR(levels[i], expectedLevel(first, late, i), 1e-9);

    // Halfway through the 4-second fade: smoothstep(0.5) = 0.5.
    levels = generator.spectrum(late + 2.0);
    for (int i = 0; i < 140; ++i) {
        const double mix = 0.5 * PatternGenerator::height(*generator.scene(), late + 2.0, i / 139.0) +
                           0.5 * PatternGenerator::height(first, late + 2.0, i / 139.0);
        EXPECT_NEAR(levels[i], mix * 60.0 - 75.0, 1e-9);
    }
    generator.spectrum(late + 4.0);
    EXPECT_FALSE(generator.previous());
}

TEST(PatternGenerator, TheKindNeverRepeatsTwiceInARow) {
    FakeRandom random;
    random.integers = {2, 2, 2, 4}; // first scene 2; the switch draws 2 twice before 4
    PatternGenerator generator(random);
    generator.spectrum(0.0);
    EXPECT_EQ(generator.scene()->kind, 2);
    generator.spectrum(100.0);
    EXPECT_EQ(generator.scene()->kind, 4);

    int previousKind = generator.scene()->kind;
    for (int i = 2; i < 200; ++i) {
        generator.spectrum(100.0 * i);
        EXPECT_NE(generator.scene()->kind, previousKind);
        previousKind = generator.scene()->kind;
    }
}

TEST(PatternGenerator, EveryKindStaysWithinItsRange) {
    FakeRandom random(7);
    for (int kind = 0; kind < 5; ++kind) {
        for (int trial = 0; trial < 20; ++trial) {
            Scene scene;
            scene.kind = kind;
            for (double& s : scene.seed)
                s = random.uniform(0, 1);
            for (double t : {0.0, 1.3, 17.9, 4.2e8}) {
                for (int i = 0; i < 140; ++i) {
                    const double h = PatternGenerator::height(scene, t + trial, i / 139.0);
                    ASSERT_GE(h, 0.0);
                    ASSERT_LE(h, 1.0);
                }
            }
        }
    }
}

TEST(PatternGenerator, TheBeatPulsesWithItsSeededPeriod) {
    for (auto [seed1, period] : {std::pair{0.0, 1.4}, std::pair{1.0, 2.4}}) {
        Scene scene;
        scene.kind = 2;
        scene.seed[1] = seed1;
        // Bass band, just after a beat versus just before the next one.
        const double x = 0.12;
        const double t0 = 10 * period + 0.01;
        const double onBeat = PatternGenerator::height(scene, t0, x);
        const double beforeNext = PatternGenerator::height(scene, t0 + period - 0.02, x);
        EXPECT_GT(onBeat, beforeNext + 0.3) << period;
        // The pulse envelope repeats every period; the slow middle bump moves a little.
        EXPECT_NEAR(PatternGenerator::height(scene, t0 + period, x), onBeat, 0.05) << period;
    }
}

TEST(PatternGenerator, SamplesBreatheWithinTheirBoundAndJoinUp) {
    FakeRandom random;
    PatternGenerator generator(random);
    EXPECT_TRUE(generator.samples(5.0, 48000, 0).empty());
    const double t = 123.456;
    const auto block = generator.samples(t, 48000, 8192);
    ASSERT_EQ(block.size(), 8192u);
    for (float s : block)
        ASSERT_LE(std::abs(s), 0.12f * 1.9f);
    // The second half of one call matches a call that starts where it starts, up to the
    // slow amplitude which is fixed per call: 0.40010 at the first call's start, 0.40109
    // at the second's.
    const auto second = generator.samples(t + 4096.0 / 48000.0, 48000, 4096);
    for (int i = 0; i < 4096; ++i)
        EXPECT_NEAR(second[i] / 0.4010865479, block[4096 + i] / 0.4000967864, 1e-5);
}

} // namespace
