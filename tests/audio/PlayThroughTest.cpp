// Play-through: set-up and its failures, priming, under-run, over-fill and drift.
#include "ModelFixture.h"

namespace orbo::test {
namespace {

TEST(OutputMath, TargetAndDriftStep) {
    EXPECT_EQ(outputTargetFrames(48000, 512), 12000);
    EXPECT_EQ(outputTargetFrames(48000, 8192), 24576);
    const struct {
        double offset;
        double step;
    } cases[] = {{1920, 1.01}, {-480, 1 - 0.0025}, {0, 1.0}, {1e6, 1.01}, {-1e6, 0.99}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(outputDriftStep(12000 + c.offset, 12000, 48000), c.step) << c.offset;
}

class PlayThrough : public ModelFixture {
protected:
    void SetUp() override {
        platform.addDevice(input(1, "Mic", 1)); // mono: both sides of the output carry it
        platform.addDevice(output(2, "Speaker"));
        platform.addDevice(output(3, "Kitchen", kTransportTypeAirPlay));
    }
    DisplayModel& playingTo(const QString& name) {
        settings.setValue(keys::outputDeviceName, name);
        return makeModel();
    }
    // Pulls n frames; returns the left channel.
    std::vector<float> pull(std::uint32_t n) {
        std::vector<float> left(n, -9), right(n, -9);
        EXPECT_EQ(platform.pullOutput(n, left.data(), right.data()), noErr);
        EXPECT_EQ(left, right);
        return left;
    }
    static bool silent(const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
    }
    // A ramp so that positions can be read back from the samples: frame f has value f/1e6.
    void pumpRamp(long long& next, int frames) {
        Block block(1, frames);
        for (int i = 0; i < frames; ++i)
            block.data[0][i] = float(double(next + i) / 1e6);
        next += frames;
        pump(block);
    }
};

TEST_F(PlayThrough, StartsAfterCaptureWithTheInputRateAndStereoFloat) {
    DisplayModel& m = playingTo("Speaker");
    ASSERT_NE(platform.outputUnit(), nullptr);
    EXPECT_EQ(platform.outputUnit()->device, 2u);
    EXPECT_EQ(platform.outputUnit()->format.channelsPerFrame, 2u);
    EXPECT_EQ(platform.outputUnit()->format.sampleRate, 48000);
    EXPECT_TRUE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(m.outputStatus(), "");
}

TEST_F(PlayThrough, UnavailableTargets) {
    // The device being listened to and the loopback devices are never targets; one that is
    // there but is listened to says why.
    platform.addDevice({4, "Orbo Stereo", {2}, {2}}); // the loopback, chosen as the input
    const struct {
        const char* name;
        const char* status;
    } cases[] = {
        {"Mic", "Mic is not available right now."}, // an input only
        {"Orbo Stereo", "Orbo Stereo is the output you are listening to, so playing through it would echo."},
        {"Missing", "Missing is not available right now."},
    };
    for (const auto& c : cases) {
        model.reset();
        DisplayModel& m = playingTo(c.name);
        ASSERT_EQ(m.deviceName(), "Orbo Stereo");
        EXPECT_EQ(m.outputStatus(), c.status);
        EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
    }
}

// Listening to the monitor of an output and playing through to that same output would feed
// the speakers back into themselves for ever: that output is never offered nor played to,
// also when it was stored, and also when the input changes to its monitor while playing.
TEST_F(PlayThrough, TheOutputWhoseMonitorIsTheInputIsNeverATarget) {
    SimDevice monitor = input(5, "Monitor of Speaker");
    monitor.monitorOf = 2;
    platform.addDevice(monitor);
    auto offered = [](const DisplayModel& m) {
        QStringList names;
        for (const OutputDevice& d : m.outputDevices())
            names << d.name;
        return names;
    };

    settings.setValue(keys::inputDeviceName, QStringLiteral("Monitor of Speaker"));
    DisplayModel& stored = playingTo("Speaker");
    EXPECT_EQ(offered(stored), QStringList{"Kitchen"});
    EXPECT_EQ(stored.outputStatus(),
              "Speaker is the output you are listening to, so playing through it would echo.");
    EXPECT_EQ(platform.outputUnit(), nullptr);

    model.reset();
    settings.setValue(keys::inputDeviceName, QStringLiteral("Mic"));
    DisplayModel& m = playingTo("Speaker");
    ASSERT_NE(platform.outputUnit(), nullptr);
    m.setDeviceName(QStringLiteral("Monitor of Speaker"));
    EXPECT_EQ(offered(m), QStringList{"Kitchen"});
    EXPECT_EQ(m.outputStatus(),
              "Speaker is the output you are listening to, so playing through it would echo.");
    EXPECT_EQ(platform.outputUnit(), nullptr);
    m.setDeviceName(QStringLiteral("Mic")); // back to an input that is no monitor
    EXPECT_EQ(offered(m), (QStringList{"Speaker", "Kitchen"}));
    EXPECT_NE(platform.outputUnit(), nullptr);
}

TEST_F(PlayThrough, NothingStartsWithoutCapture) {
    platform.failAt(SimStep::Start, -5, 1);
    DisplayModel& m = playingTo("Speaker");
    EXPECT_EQ(m.outputStatus(), "");
    EXPECT_EQ(platform.outputUnit(), nullptr);
}

struct OutputStepCase {
    SimStep step;
    QString words;
};

class OutputSteps : public PlayThrough, public ::testing::WithParamInterface<OutputStepCase> {};

TEST_P(OutputSteps, FailureNamesTheStepAndCleansUp) {
    DisplayModel& m = makeModel();         // capture first, then the failing output
    platform.failAt(GetParam().step, -50); // capture is already running
    m.setOutputName("Kitchen");
    EXPECT_EQ(m.outputStatus(), "Could not play through Kitchen (AirPlay): " + GetParam().words + ".");
    EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(CaptureProbe::of(m).outUnit, nullptr);
    EXPECT_EQ(platform.liveUnits(), 1) << "only the input unit is left";
    EXPECT_TRUE(m.running());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OutputSteps,
    ::testing::Values(OutputStepCase{SimStep::NewInstance, "the audio server could not make a stream"},
                      OutputStepCase{SimStep::NullInstance, "the audio server could not make a stream"},
                      OutputStepCase{SimStep::SetDevice, "the device could not be opened"},
                      OutputStepCase{SimStep::StreamFormat, "the device refused the sample format"},
                      OutputStepCase{SimStep::RenderCallback, "the stream could not be set up"},
                      OutputStepCase{SimStep::Initialize, "the stream could not be set up"},
                      OutputStepCase{SimStep::Start, "the stream did not start"}));

TEST_F(PlayThrough, PrimesAQuarterSecondThenPlaysTheRing) {
    playingTo("Speaker");
    long long next = 0;
    // 11776 frames buffered: still short of the 12000-frame target for 512-frame pulls.
    for (int i = 0; i < 23; ++i)
        pumpRamp(next, 512);
    EXPECT_TRUE(silent(pull(512)));
    pumpRamp(next, 512); // 12288 ≥ 12000
    const std::vector<float> out = pull(512);
    EXPECT_TRUE(CaptureProbe::of(*model).outPrimed.load());
    // Fill is 288 over target: the step is 1 + 288/192000, so frames are read a bit apart.
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[511], 511 * (1 + 288.0 / 192000) / 1e6, 1e-9);
}

TEST_F(PlayThrough, UnderRunGoesSilentAndPrimesAgain) {
    DisplayModel& m = playingTo("Speaker");
    long long next = 0;
    for (int i = 0; i < 24; ++i)
        pumpRamp(next, 512);
    // Drain the buffer without feeding it: the input has stalled.
    int played = 0;
    while (!silent(pull(512)))
        ++played;
    EXPECT_GT(played, 20);
    EXPECT_FALSE(CaptureProbe::of(m).outPrimed.load());
    EXPECT_EQ(CaptureProbe::of(m).outRead.load(), double(CaptureProbe::of(m).outWrite.load()));
    // Fresh input: silence until a quarter second has gathered again.
    for (int i = 0; i < 20; ++i)
        pumpRamp(next, 512);
    EXPECT_TRUE(silent(pull(512)));
}

TEST_F(PlayThrough, OverFillJumpsBackToTheTarget) {
    DisplayModel& m = playingTo("Speaker");
    CaptureState& cs = CaptureProbe::of(m);
    long long next = 0;
    for (int i = 0; i < 50; ++i)
        pumpRamp(next, 8192); // 409600 frames, more than the ring
    cs.outPrimed = true;
    cs.outRead = double(cs.outWrite.load() - 210000);

    const std::vector<float> out = pull(512);

    const double start = double(cs.outWrite.load()) - 12000;
    EXPECT_DOUBLE_EQ(cs.outRead.load(), start + 512); // step 1
    EXPECT_NEAR(out[0], start / 1e6, 1e-6);
    EXPECT_NEAR(out[1] - out[0], 1e-6, 1e-7);
}

TEST_F(PlayThrough, MalformedBufferListsAreLeftUntouched) {
    playingTo("Speaker");
    float left[16], right[16];
    std::fill(std::begin(left), std::end(left), 7.0f);
    std::fill(std::begin(right), std::end(right), 7.0f);
    AudioBufferList one;
    one.numberBuffers = 1;
    one.buffers[0] = {1, 64, left};
    AudioBufferList missing;
    missing.numberBuffers = 2;
    missing.buffers[0] = {1, 64, left};
    missing.buffers[1] = {1, 64, nullptr};
    for (AudioBufferList* list : {&one, &missing, static_cast<AudioBufferList*>(nullptr)})
        EXPECT_EQ(platform.pullOutputRaw(16, list), noErr);
    EXPECT_EQ(left[0], 7.0f);
    EXPECT_EQ(right[0], 7.0f);
}

TEST_F(PlayThrough, DisplayDelayOnlyWhilePlayingThrough) {
    const struct {
        double ms;
        std::int64_t samples;
    } cases[] = {{500, 24000}, {2000, 96000}, {20000, 504288}, {-100, 0}};
    DisplayModel& m = playingTo("Speaker");
    for (const auto& c : cases) {
        settings.setValue(keys::displayDelayMs, c.ms);
        EXPECT_EQ(m.delaySamples(), c.samples) << c.ms;
    }
    m.setOutputName("");
    EXPECT_EQ(m.delaySamples(), 0);
}

TEST_F(PlayThrough, PictureLagsByTheDelay) {
    settings.setValue(keys::displayDelayMs, 500);
    settings.setValue(keys::displayGainDb, 0);
    DisplayModel& m = playingTo("Speaker");
    long long next = 0;
    for (int i = 0; i < 8; ++i)
        pumpRamp(next, 8192);
    const auto mix = m.displayMix(4096);
    ASSERT_TRUE(mix);
    EXPECT_FLOAT_EQ(mix->back(), float(double(next - 1 - 24000) / 1e6));
}

} // namespace
} // namespace orbo::test
