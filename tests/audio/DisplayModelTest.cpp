// The model's tick, levels, display gain and limiter, and its observable assignments.
#include "ModelFixture.h"

#include <QSignalSpy>

namespace orbo::test {
namespace {

// Fixture with one mono input named Mic, so every pumped block is the whole signal the model sees.
class Model : public ModelFixture {
protected:
    void SetUp() override { platform.addDevice(input(1, "Mic", 1)); }
    // Sets the smoothed mean square as the input callback would and runs one tick.
    void tickWithMeanSquare(float ms) {
        // Overwrites the smoothed value the tick reads, so each tick sees exactly this mean square
        // whatever was pumped before.
        CaptureProbe::of(*model).meanSquare = ms;
        clock.advance(DisplayModel::tickInterval);
    }
    // A steady sine whose level after the static gain (-16 dB) is the given dB. 1500 Hz
    // puts a whole number of periods in the limiter's 1024-sample window.
    void pumpSteady(double dbAfterGain, int blocks = 1) {
        // Adding 16 dB undoes the static gain: -40 dB after gain needs an RMS of 10^(-24/20),
        // about 0.063.
        const double rms = std::pow(10.0, (dbAfterGain + 16.0) / 20.0);
        // A sine's peak is its RMS times √2. At 48000 Hz a 1500 Hz period is 32 samples, so 1024
        // samples hold exactly 32 periods.
        pump(sine(1, 4096, 1500, 48000, float(rms * std::sqrt(2.0)), phase_), blocks);
        // Carrying the phase on keeps consecutive pumps one continuous sine with no jump at the
        // block edge.
        phase_ += 4096LL * blocks;
    }
    long long phase_ = 0;
};

TEST_F(Model, DisplayMixWaitsForEnoughSamplesThenAppliesTheDefaultGain) {
    DisplayModel& m = makeModel();
    pump(Block(1, 4095, 0.5f));
    // 4095 samples are one short of the 4096 asked for, so no mix yet.
    EXPECT_FALSE(m.displayMix(4096));
    pump(Block(1, 1, 0.5f));
    const auto mix = m.displayMix(4096);
    ASSERT_TRUE(mix);
    // 10^(-16/20) is about 0.158489, so 0.5 becomes about 0.0792.
    EXPECT_NEAR(mix->front(), 0.5f * std::pow(10.0f, -16.0f / 20.0f), 1e-6);
    EXPECT_NEAR(m.lastTotalGain(), 0.158489f, 1e-5);
    // Zero and negative sample counts give no mix.
    EXPECT_FALSE(m.displayMix(0));
    EXPECT_FALSE(m.displayMix(-1));
    m.stop();
    EXPECT_FALSE(m.displayMix(4096));
}

TEST_F(Model, FastLevelMapsDisplayedPower) {
    DisplayModel& m = makeModel();
    // The cases fit (10·log10(ms) + 45) / 37 clamped to [0, 1]: 10^-2.65 is -26.5 dB, giving 18.5
    // / 37 = 0.5; 0.5 is -3 dB and clamps to 1; 1e-9 is -90 dB and clamps to 0.
    const struct {
        float meanSquare;
        float fastLevel;
    } cases[] = {{0.5f, 1.0f},
                 {float(std::pow(10.0, -4.5)), 0.0f},
                 {1e-9f, 0.0f},
                 {float(std::pow(10.0, -2.65)), 0.5f}};
    for (const auto& c : cases) {
        tickWithMeanSquare(c.meanSquare);
        EXPECT_NEAR(m.fastLevel(), c.fastLevel, 1e-5) << c.meanSquare;
    }
}

TEST_F(Model, LevelFallsByAFixedStepPerTick) {
    DisplayModel& m = makeModel();
    tickWithMeanSquare(0.5f);
    ASSERT_EQ(m.level(), 1.0f);
    // Twenty-four falling ticks leave a little level and the twenty-fifth empties it, while the
    // fast level drops to zero at once.
    for (int i = 0; i < 24; ++i)
        tickWithMeanSquare(0);
    EXPECT_GT(m.level(), 0.0f);
    EXPECT_EQ(m.fastLevel(), 0.0f);
    tickWithMeanSquare(0);
    EXPECT_NEAR(m.level(), 0.0f, 1e-6);
}

TEST_F(Model, PausedFreezesTheLevels) {
    DisplayModel& m = makeModel();
    tickWithMeanSquare(std::pow(10.0f, -2.65f));
    const float level = m.level(), fast = m.fastLevel();
    m.setPaused(true);
    // The spy is made only after pausing, so any count comes from the paused ticks.
    QSignalSpy spy(&m, &DisplayModel::levelChanged);
    for (int i = 0; i < 10; ++i)
        tickWithMeanSquare(0.5f);
    EXPECT_EQ(m.level(), level);
    EXPECT_EQ(m.fastLevel(), fast);
    EXPECT_EQ(spy.count(), 0);
    m.setPaused(false);
    tickWithMeanSquare(0.5f);
    // One unpaused tick at full power brings the level straight back to 1.
    EXPECT_EQ(m.level(), 1.0f);
}

TEST_F(Model, EveryTickNotifiesEvenWhenUnchanged) {
    DisplayModel& m = makeModel();
    QSignalSpy level(&m, &DisplayModel::levelChanged);
    QSignalSpy fast(&m, &DisplayModel::fastLevelChanged);
    // One second is 30 ticks, and each emits both signals although neither value moves from zero.
    clock.advance(1.0); // 30 ticks at a constant zero level
    EXPECT_EQ(level.count(), 30);
    EXPECT_EQ(fast.count(), 30);
}

TEST_F(Model, DelayedLevelReadsTheRingBehindTheWriter) {
    platform.addDevice(output(2, "Speaker"));
    settings.setValue(keys::outputDeviceName, "Speaker");
    // 100 ms at 48000 Hz is 4800 samples.
    settings.setValue(keys::displayDelayMs, 100); // 4800 samples
    DisplayModel& m = makeModel();
    pump(Block(1, 4800, 0.05f)); // the delayed window: -26 dB
    pump(Block(1, 4800, 0.0f));  // the newest samples: silent
    // With the callback's mean square zeroed, any level must come from the delayed window: 0.05² =
    // 0.0025, about -26 dB, giving about 0.513.
    CaptureProbe::of(m).meanSquare = 0;
    clock.advance(DisplayModel::tickInterval);
    EXPECT_NEAR(m.fastLevel(), (10 * std::log10(0.0025) + 45) / 37, 1e-5);
}

TEST_F(Model, LimiterRisesSlowlyAndFallsFast) {
    settings.setValue(keys::displayLimiter, 1.0);
    DisplayModel& m = makeModel();
    pumpSteady(-40);
    // The first call has no previous time, so the gain starts at 0 dB.
    m.displayMix(4096); // first call: dt = 0, nothing moves
    EXPECT_EQ(m.limiterGainDb(), 0.0);
    // Two seconds of calls (every 0.05 s) toward +20 dB with a 2 s time constant. The goal
    // is recomputed from the raw input each call, so it stays +20 throughout.
    for (int i = 0; i < 40; ++i) {
        clock.advance(0.05);
        m.displayMix(4096);
    }
    // Forty 0.05 s calls make one 2 s time constant: 20·(1 − e^-1) ≈ 12.64 dB.
    EXPECT_NEAR(m.limiterGainDb(), 20 * (1 - std::exp(-1.0)), 0.05);

    // Two blocks fill the 1024-sample window with the louder tone, so the goal is -10 dB at once.
    pumpSteady(-10, 2); // goal -10 dB, 0.25 s going down
    const double from = m.limiterGainDb();
    clock.advance(0.05);
    m.displayMix(4096);
    // Falling uses 0.25 s: one 0.05 s step covers 1 − e^-0.2 ≈ 18% of the way.
    EXPECT_NEAR(m.limiterGainDb(), from + (-10 - from) * (1 - std::exp(-0.05 / 0.25)), 1e-4);
}

TEST_F(Model, LimiterGoalIsClampedAndSilenceHoldsTheGain) {
    settings.setValue(keys::displayLimiter, 1.0);
    settings.setValue(keys::displayTargetDb, 0.0);
    DisplayModel& m = makeModel();
    pumpSteady(-60); // goal +60, clamped to +30
    m.displayMix(4096);
    // 300 calls of 0.1 s are 30 s, fifteen 2 s time constants, enough to settle within 0.01 dB of
    // the clamp.
    for (int i = 0; i < 300; ++i) {
        clock.advance(0.1);
        m.displayMix(4096);
    }
    EXPECT_NEAR(m.limiterGainDb(), 30.0, 0.01);

    pumpSteady(-80, 2); // below -75 dB: held
    const double held = m.limiterGainDb();
    for (int i = 0; i < 50; ++i) {
        clock.advance(0.1);
        m.displayMix(4096);
    }
    // Exact equality: the gain is held unchanged, not slowly decayed.
    EXPECT_EQ(m.limiterGainDb(), held);
}

TEST_F(Model, LongGapsCountAsATenthOfASecondAndOffDecaysToZero) {
    settings.setValue(keys::displayLimiter, 1.0);
    DisplayModel& m = makeModel();
    pumpSteady(-40);
    m.displayMix(4096);
    clock.advance(5.0);
    m.displayMix(4096);
    // The 5 s gap counts as 0.1 s: 20·(1 − e^-0.05) ≈ 0.975 dB.
    EXPECT_NEAR(m.limiterGainDb(), 20 * (1 - std::exp(-0.1 / 2.0)), 1e-4);

    settings.setValue(keys::displayLimiter, 0.0);
    const double from = m.limiterGainDb();
    clock.advance(0.1);
    m.displayMix(4096);
    // With the limiter off the gain decays toward zero with a 0.3 s time constant.
    EXPECT_NEAR(m.limiterGainDb(), from * std::exp(-0.1 / 0.3), 1e-6);
}

TEST_F(Model, UnusableStoredNumbersReadAsAbsent) {
    settings.setValue(keys::displayLimiter, 1.0);
    // Text that parses to NaN or infinity is treated as no stored value.
    settings.setValue(keys::displayTargetDb, "nan");
    settings.setValue(keys::displayGainDb, "inf");
    DisplayModel& m = makeModel();
    pumpSteady(-40);
    m.displayMix(4096);
    clock.advance(0.1);
    const auto mix = m.displayMix(4096);
    ASSERT_TRUE(mix);
    EXPECT_TRUE(std::isfinite(m.limiterGainDb()));
    EXPECT_TRUE(std::isfinite(mix->back()));
}

TEST_F(Model, SpectrumOfAToneFallsInItsBand) {
    DisplayModel& m = makeModel();
    // Before any samples there is no spectrum.
    EXPECT_FALSE(m.spectrum());
    pump(sine(1, 4096, 1000, 48000));
    const auto bands = m.spectrum();
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->size(), 140u);
    // A 1 kHz tone peaks in band 79 of the 140.
    EXPECT_EQ(std::max_element(bands->begin(), bands->end()) - bands->begin(), 79);
}

TEST_F(Model, TimerStopsWithTheModel) {
    makeModel();
    EXPECT_EQ(clock.timerCount(), 1);
    model.reset();
    EXPECT_EQ(clock.timerCount(), 0);
    // Advancing after destruction checks that no tick reaches the destroyed model.
    clock.advance(1.0);
}

} // namespace
} // namespace orbo::test
