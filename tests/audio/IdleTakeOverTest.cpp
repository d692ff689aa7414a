// The idle take-over while the screen saver runs in silence, and learning from live music.
#include "ModelFixture.h"

#include <QFile>
#include <QSignalSpy>

namespace orbo::test {
namespace {

class Idle : public ModelFixture {
protected:
    void SetUp() override {
        platform.addDevice(input(1, "Mic", 1));
        makeModel();
    }
    void ticks(int n, float meanSquare) {
        for (int i = 0; i < n; ++i) {
            CaptureProbe::of(*model).meanSquare = meanSquare;
            clock.advance(DisplayModel::tickInterval);
        }
    }
    static constexpr float audible = 1e-3f;
};

TEST_F(Idle, PatternsTakeOverAfterFourSilentSecondsWhileTheSaverRuns) {
    DisplayModel& m = *model;
    pump(sine(1, 4096, 1000, 48000));
    m.setScreenSaverActive(true);
    ticks(30, audible);
    const double lastAudible = m.lastAudioTime();
    // Silent: patterns start at the first tick more than 4 s after the last audible one.
    while (clock.now() + DisplayModel::tickInterval - lastAudible <= 4.0)
        ticks(1, 0);
    EXPECT_FALSE(m.patternActive());
    ticks(1, 0);
    EXPECT_TRUE(m.patternActive());
    EXPECT_EQ(m.library().curIdx(), -1);

    // With no learned clips the spectrum and the samples come from the generator.
    const auto bands = m.spectrum();
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->size(), 140u);
    for (double v : *bands)
        EXPECT_TRUE(v >= -75 && v <= -15) << v;
    EXPECT_EQ(*m.displaySamples(), m.patterns().samples(clock.now(), m.sampleRate(), 4096));

    // The level follows the synthetic swell.
    for (int i = 0; i < 100; ++i) {
        ticks(1, 0);
        EXPECT_GE(m.fastLevel(), 0.05f - 1e-6f);
        EXPECT_LE(m.fastLevel(), 0.65f + 1e-6f);
    }

    // Audio returns: live again at the first audible tick.
    ticks(1, audible);
    EXPECT_FALSE(m.patternActive());
}

TEST_F(ModelFixture, LearnedClipsComeFirstAndEachTakeOverStartsAFreshClip) {
    // Two clips whose every level is -5 dB: outside anything the generator makes (-75 … -15).
    std::vector<Clip> clips(2, Clip{200, QByteArray(200 * 140, char(95))});
    QFile file(dir.filePath("clips.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ClipLibrary::encodeFile(clips));
    file.close();
    platform.addDevice(input(1, "Mic", 1));
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.learnedClips(), 2);
    m.setScreenSaverActive(true);
    for (int i = 0; i < 130; ++i)
        clock.advance(DisplayModel::tickInterval);
    ASSERT_TRUE(m.patternActive());

    const auto bands = m.spectrum();
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->size(), 140u);
    for (double v : *bands)
        EXPECT_DOUBLE_EQ(v, -5.0);
    EXPECT_NE(m.library().curIdx(), -1);

    // Audio returns, then silence again: the next take-over chooses afresh.
    CaptureProbe::of(m).meanSquare = 1e-3f;
    clock.advance(DisplayModel::tickInterval);
    CaptureProbe::of(m).meanSquare = 0;
    EXPECT_FALSE(m.patternActive());
    for (int i = 0; i < 125; ++i)
        clock.advance(DisplayModel::tickInterval);
    ASSERT_TRUE(m.patternActive());
    EXPECT_EQ(m.library().curIdx(), -1);
}

TEST_F(Idle, NeverInTheFirstFourSecondsOrWithoutTheSaverOrWhenSwitchedOff) {
    DisplayModel& m = *model;
    m.setScreenSaverActive(true);
    ticks(119, 0);
    EXPECT_FALSE(m.patternActive()) << "lastAudioTime starts at construction";
    ticks(5, 0);
    EXPECT_TRUE(m.patternActive());

    settings.setValue(keys::idlePatterns, false);
    ticks(1, 0);
    EXPECT_FALSE(m.patternActive());
    settings.setValue(keys::idlePatterns, true);
    ticks(1, 0);
    EXPECT_TRUE(m.patternActive());
    m.setScreenSaverActive(false);
    ticks(1, 0);
    EXPECT_FALSE(m.patternActive());
}

TEST_F(Idle, PausedKeepsPatternStateAndLevels) {
    DisplayModel& m = *model;
    m.setScreenSaverActive(true);
    ticks(130, 0);
    ASSERT_TRUE(m.patternActive());
    m.setPaused(true);
    ticks(10, audible);
    EXPECT_TRUE(m.patternActive());
}

TEST_F(Idle, LearnsAClipFromLiveMusicAndPublishesTheCount) {
    DisplayModel& m = *model;
    // Loud music in the ring: the clip's peaks average well above -65 dB.
    pump(sine(1, 8192, 1000, 48000, 0.9f));
    QSignalSpy spy(&m, &DisplayModel::learnedClipsChanged);
    ticks(30 * 30, audible); // the first recording may begin 30 s after start-up
    ASSERT_TRUE(m.library().recording());
    const int before = m.library().recFrames();
    ticks(3, audible); // frames are at least 0.09 s apart: one per three ticks
    EXPECT_EQ(m.library().recFrames(), before + 1);

    ticks(30 * 21, audible);
    EXPECT_EQ(m.learnedClips(), 1);
    EXPECT_EQ(spy.count(), 1);
    m.library().waitForWrites();
}

TEST_F(Idle, LearningGoesOnForOneSecondAfterTheLastAudibleTick) {
    DisplayModel& m = *model;
    pump(sine(1, 8192, 1000, 48000, 0.9f));
    ticks(30 * 31, audible);
    ASSERT_TRUE(m.library().recording());
    ticks(24, 0); // 0.8 s of silence
    const int before = m.library().recFrames();
    ticks(5, 0); // up to 0.967 s: frames are 0.1 s apart, so one more arrives
    EXPECT_GT(m.library().recFrames(), before) << "learning continues within the second";
    ticks(1, 0);
    const int after = m.library().recFrames();
    ticks(30, 0);
    EXPECT_EQ(m.library().recFrames(), after) << "and stops after it";
    settings.setValue(keys::learnMusic, false);
    ticks(30, audible);
    EXPECT_EQ(m.library().recFrames(), after);
}

} // namespace
} // namespace orbo::test
