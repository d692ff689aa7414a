// Capture lifecycle, status texts and the input callback.
#include "ModelFixture.h"
#include "audio/CaptureTexts.h"

#include <QSignalSpy>

namespace orbo::test {
namespace {

// Shared by the denied, restricted and refused-permission tests, which all expect the same text.
const QString microphoneOff =
    "Microphone access is off. Allow Orbo Visualizer in System Settings > Privacy & Security > Microphone.";

struct StepCase {
    SimStep step;
    QString words;       // what the status says went wrong
    // True for steps before the input callback is installed: the unit is disposed before the error
    // is reported, so no unit is live afterwards.
    bool disposedAtOnce; // the unit is gone before the error is reported
};

class CaptureSteps : public ModelFixture, public ::testing::WithParamInterface<StepCase> {};

// The status says in words what went wrong; the step and the number are for the log only.
TEST_P(CaptureSteps, FailureIsReportedInWordsAndCleansUp) {
    platform.addDevice(input(1, "Mic"));
    // The simulated call at that step returns -50; the expected status holds only words, so the
    // number must not appear in it.
    platform.failAt(GetParam().step, -50);
    DisplayModel& m = makeModel();

    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.status(), "Could not listen to Mic: " + GetParam().words + ".");
    // From InputCallback on, the failed unit stays live until stop, which is why it is counted
    // here and gone after stop.
    EXPECT_EQ(platform.liveUnits(), GetParam().disposedAtOnce ? 0 : 1);
    m.stop();
    EXPECT_EQ(platform.liveUnits(), 0);
    EXPECT_EQ(CaptureProbe::of(m).scratch, nullptr);
    EXPECT_EQ(CaptureProbe::of(m).abl, nullptr);
}

// Three creation steps share one text and the set-up steps share another; only device, format and
// start failures get words of their own.
INSTANTIATE_TEST_SUITE_P(
    Steps, CaptureSteps,
    ::testing::Values(StepCase{SimStep::FindComponent, "the audio server could not make a stream", true},
                      StepCase{SimStep::NewInstance, "the audio server could not make a stream", true},
                      StepCase{SimStep::NullInstance, "the audio server could not make a stream", true},
                      StepCase{SimStep::EnableInput, "the stream could not be set up", true},
                      StepCase{SimStep::DisableOutput, "the stream could not be set up", true},
                      StepCase{SimStep::SetDevice, "the device could not be opened", true},
                      StepCase{SimStep::StreamFormat, "the device refused the sample format", true},
                      StepCase{SimStep::InputCallback, "the stream could not be set up", false},
                      StepCase{SimStep::Initialize, "the stream could not be set up", false},
                      StepCase{SimStep::Start, "the stream did not start", false}));

TEST_F(ModelFixture, TheServersOwnWordsFollowInBracketsAndNeverItsNumber) {
    platform.addDevice(input(1, "Mic"));
    // The server's text for code 16 is registered, so the status can append it in brackets while
    // leaving the number out.
    platform.setStatusText(16, "Device or resource busy");
    platform.failAt(SimStep::Start, 16);
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.status(), "Could not listen to Mic: the stream did not start (Device or resource busy).");

    // The value record keeps its own form for the log.
    EXPECT_EQ((CaptureError{"start", 16}.text()), "start failed (16)");
    // A step name the texts do not know falls back to generic words.
    EXPECT_EQ(CaptureTexts::failureWords({"no such step", 3}, {}), "the audio server reported a problem");
}

TEST_F(ModelFixture, StatusTextsWhenNothingCanBeOpened) {
    platform.addDevice(input(1, "Mic"));
    settings.setValue(keys::inputDeviceName, "Mic");
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());

    // The stored device Mic vanishes and Other appears; restart does not open Other on its own but
    // asks the user to choose.
    platform.removeDevice(1);
    platform.addDevice(input(2, "Other"));
    m.refreshDevices();
    m.restart();
    EXPECT_EQ(m.status(), "Choose an audio input (move the mouse, then use the panel on the left).");

    // Both refusal kinds give the same text and no capture, even when an existing device is chosen
    // by name.
    for (auto denied : {AuthorizationStatus::Denied, AuthorizationStatus::Restricted}) {
        platform.setAuthorization(denied);
        m.setDeviceName("Other");
        EXPECT_EQ(m.status(), microphoneOff);
        EXPECT_FALSE(m.running());
    }
}

TEST_F(ModelFixture, UndeterminedPermissionWaitsForTheAnswer) {
    platform.addDevice(input(1, "Mic"));
    platform.setAuthorization(AuthorizationStatus::NotDetermined);
    DisplayModel& m = makeModel();
    QSignalSpy statusSpy(&m, &DisplayModel::statusChanged);
    // With permission undetermined, choosing a device asks the platform and leaves the status
    // unchanged while the answer is pending.
    m.setDeviceName("Mic");
    EXPECT_TRUE(platform.permissionAsked());
    EXPECT_EQ(statusSpy.count(), 0);
    EXPECT_FALSE(m.running());

    ASSERT_TRUE(platform.answerPermission(true));
    // The answer is delivered to the main thread, so capture starts only once processEvents has
    // run.
    EXPECT_FALSE(m.running()) << "the answer is handled on the main thread";
    processEvents();
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.status(), "");
}

TEST_F(ModelFixture, RefusedPermissionShowsMicrophoneOff) {
    platform.addDevice(input(1, "Mic"));
    platform.setAuthorization(AuthorizationStatus::NotDetermined);
    DisplayModel& m = makeModel();
    ASSERT_TRUE(platform.answerPermission(false));
    processEvents();
    EXPECT_EQ(m.status(), microphoneOff);
    EXPECT_FALSE(m.running());
}

TEST_F(ModelFixture, PermissionAnswerAfterTheModelIsGoneDoesNothing) {
    platform.addDevice(input(1, "Mic"));
    platform.setAuthorization(AuthorizationStatus::NotDetermined);
    makeModel();
    // The model is destroyed while the permission request is still pending.
    model.reset();
    ASSERT_TRUE(platform.answerPermission(true));
    processEvents(); // must not touch the destroyed model
    // No unit was opened for the answer that arrived after the model was gone.
    EXPECT_EQ(platform.liveUnits(), 0);
}

// left and right are the channel indices the pair is expected to read, after any clamping of
// channelPair.
struct PairCase {
    const char* label;
    int channels;
    std::int64_t channelPair;
    int left;
    int right; // -1: the pair has no right channel
};

class InputPairs : public ModelFixture, public ::testing::WithParamInterface<PairCase> {};

// Pair n reads channels 2n and 2n + 1; as the cases show, a negative pair reads the first pair and
// a pair past the end reads the last channel alone, for example pair 7 of 8 channels reads channel
// 7 and pair 2^62 of 4 reads channel 3.
TEST_P(InputPairs, RingGetsThePlainSumOfThePair) {
    const PairCase& c = GetParam();
    platform.addDevice(input(1, "Interface", c.channels));
    DisplayModel& m = makeModel();
    m.setChannelPair(c.channelPair);
    m.setOutputName("");                   // play-through off: outRing untouched
    // Set by hand because play-through is off, so the interleaved output ring can be checked as
    // well.
    CaptureProbe::of(m).outEnabled = true; // feed the output ring too, to check both sides

    // Channel k carries the constant k + 1, so the ring shows which channels were summed.
    Block block(c.channels, 64);
    for (int k = 0; k < c.channels; ++k)
        std::fill(block.data[k].begin(), block.data[k].end(), float(k + 1));
    pump(block);

    const float expectedLeft = float(c.left + 1);
    const float expectedRight = c.right < 0 ? expectedLeft : float(c.right + 1);
    // A single channel is copied to the ring as it is, not doubled, and is also used as the right
    // side of the output ring.
    const float expectedMono = c.right < 0 ? expectedLeft : expectedLeft + expectedRight;
    EXPECT_EQ(CaptureProbe::of(m).writeIndex.load(), 64);
    EXPECT_EQ(CaptureProbe::of(m).ring[0], expectedMono);
    EXPECT_EQ(CaptureProbe::of(m).ring[63], expectedMono);
    EXPECT_EQ(CaptureProbe::of(m).outRing[0], expectedLeft);
    EXPECT_EQ(CaptureProbe::of(m).outRing[1], expectedRight);
    EXPECT_EQ(CaptureProbe::of(m).outWrite.load(), 64);
}

INSTANTIATE_TEST_SUITE_P(Pairs, InputPairs,
                         ::testing::Values(PairCase{"Mono", 1, 0, 0, -1}, PairCase{"Stereo", 2, 0, 0, 1},
                                           PairCase{"EightPair2", 8, 2, 4, 5},
                                           PairCase{"EightPair7", 8, 7, 7, -1},
                                           PairCase{"FourPair1", 4, 1, 2, 3},
                                           PairCase{"NegativePairReadsFirst", 4, -3, 0, 1},
                                           PairCase{"HugePairReadsLast", 4, 1LL << 62, 3, -1}),
                         [](const auto& info) { return info.param.label; });

// Both channels carry the same tone, and the ring holds their sum, not their mean; at 1000 Hz and
// 48 kHz one period is 48 samples, so sample 12 lands on the crest and the peak is 2.
TEST_F(ModelFixture, FullScaleStereoSineSumsToAmplitudeTwo) {
    platform.addDevice(input(1, "Mic"));
    DisplayModel& m = makeModel();
    pump(sine(2, 4800, 1000, 48000));
    float peak = 0;
    for (int i = 0; i < 4800; ++i)
        peak = std::max(peak, std::abs(CaptureProbe::of(m).ring[i]));
    EXPECT_NEAR(peak, 2.0f, 1e-4f);
}

// A 9000-frame block is dropped whole: nothing of it is written and writeIndex stays at 8192.
TEST_F(ModelFixture, OversizedBlockIsIgnored) {
    platform.addDevice(input(1, "Mic"));
    DisplayModel& m = makeModel();
    pump(Block(2, 8192, 0.5f));
    EXPECT_EQ(CaptureProbe::of(m).writeIndex.load(), 8192);
    pump(Block(2, 9000, 0.5f));
    EXPECT_EQ(CaptureProbe::of(m).writeIndex.load(), 8192);
}

// A one-pole filter with weight 0.1: 0.1 × 0.25 + 0.9 × 0 = 0.025, then 0.9 × 0.025 = 0.0225 for
// the silent block.
TEST_F(ModelFixture, MeanSquareIsSmoothedPerBlock) {
    platform.addDevice(input(1, "Mic", 1));
    DisplayModel& m = makeModel();
    pump(Block(1, 256, 0.5f)); // block mean square 0.25
    EXPECT_FLOAT_EQ(CaptureProbe::of(m).meanSquare.load(), 0.025f);
    pump(Block(1, 256, 0.0f));
    EXPECT_FLOAT_EQ(CaptureProbe::of(m).meanSquare.load(), 0.0225f);
}

TEST_F(ModelFixture, RenderFailureLeavesTheRingAlone) {
    platform.addDevice(input(1, "Mic"));
    DisplayModel& m = makeModel();
    platform.failAt(SimStep::Render, -77);
    const Block block(2, 128, 0.5f);
    // The callback hands the render error back to the platform and writes nothing to the ring or
    // the level.
    EXPECT_EQ(platform.pumpInput(block.span(), 128), -77);
    EXPECT_EQ(CaptureProbe::of(m).writeIndex.load(), 0);
    EXPECT_EQ(CaptureProbe::of(m).meanSquare.load(), 0.0f);
}

TEST_F(ModelFixture, DeviceRateAndChannelLimits) {
    // The zero-rate device comes first in the list and is opened at start-up; its rate of 0 is
    // replaced by 48000 in both the model and the unit's format.
    platform.addDevice({1, "Zero rate", {2}, {}, 0});
    platform.addDevice({2, "Huge", {80}, {}, 96000});
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.sampleRate(), 48000);
    EXPECT_EQ(platform.inputUnit()->format.sampleRate, 48000);

    m.setDeviceName("Huge");
    // 96000 is taken from the device, while its 80 channels are capped at 64 in both the model and
    // the unit's format.
    EXPECT_EQ(m.sampleRate(), 96000);
    EXPECT_EQ(CaptureProbe::of(m).channels, 64);
    EXPECT_EQ(platform.inputUnit()->format.channelsPerFrame, 64u);
    EXPECT_EQ(platform.inputUnit()->format.formatFlags, 0x29u);
}

// The output unit goes first, then the input, each through stop, uninitialize and dispose, and
// only after both is the scratch buffer freed, so no callback can still run on freed memory.
TEST_F(ModelFixture, StopTearsDownInOrderBeforeFreeingBuffers) {
    platform.addDevice(input(1, "Mic"));
    platform.addDevice(output(2, "Speaker"));
    settings.setValue(keys::outputDeviceName, "Speaker");
    DisplayModel& m = makeModel();
    const int in = platform.inputUnit()->serial();
    const int out = platform.outputUnit()->serial();
    const auto before = platform.log().size();

    m.stop();

    const std::vector<QString> tail(platform.log().begin() + before, platform.log().end());
    // Log entries read serial:operation.
    const auto s = [](int serial, const char* op) { return QString::number(serial) + ':' + op; };
    EXPECT_EQ(tail, (std::vector<QString>{s(out, "stop"), s(out, "uninitialize"), s(out, "dispose"),
                                          s(in, "stop"), s(in, "uninitialize"), s(in, "dispose")}));
    EXPECT_FALSE(m.running());
    EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(CaptureProbe::of(m).scratch, nullptr);
}

// Switching inputs keeps the ring, so the 4096 samples pumped from Mic are still there for
// displayMix after Line is opened.
TEST_F(ModelFixture, RingHistorySurvivesSwitchingInputs) {
    platform.addDevice(input(1, "Mic"));
    platform.addDevice(input(2, "Line"));
    DisplayModel& m = makeModel();
    pump(Block(2, 4096, 0.25f));
    m.setDeviceName("Line");
    const auto mix = m.displayMix(4096);
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->size(), 4096u);
}

} // namespace
} // namespace orbo::test
