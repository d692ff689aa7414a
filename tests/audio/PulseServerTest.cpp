// The model on a real PulseAudio server. Run by tests/e2e/audio/pulse-model.sh, which starts
// a private server with the null sinks these tests expect:
//   orbo_stereo "Orbo Stereo" (2 ch), speakers "Speakers" (2 ch), quad "Quad" (4 ch).
#include "audio/DisplayModel.h"
#include "audio/pulse/PulsePlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace orbo::test {
namespace {

// Interleaved float frames of a 1 kHz tone on the given channels of an n-channel stream.
QByteArray tone(int channels, std::vector<int> on, double seconds, float amplitude, double hz = 1000) {
    const int frames = int(seconds * 48000);
    QByteArray data(qsizetype(frames) * channels * 4, 0);
    auto* out = reinterpret_cast<float*>(data.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = float(amplitude * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
        for (int c : on)
            out[i * channels + c] = v;
    }
    return data;
}

class PulseServer : public ::testing::Test {
protected:
    PulseServer() : settings(dir.filePath("settings.ini")) {}
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private server of the e2e script";
        ASSERT_TRUE(platform.serverAvailable());
    }
    void TearDown() override {
        model.reset();
        for (QProcess* p : players) {
            p->kill();
            p->waitForFinished(2000);
            delete p;
        }
    }
    DisplayModel& makeModel() {
        model = std::make_unique<DisplayModel>(platform, settings, SystemClock::instance(),
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
        return *model;
    }
    // Runs the event loop until done() holds or the time is up; returns the seconds waited.
    template <class F> std::optional<double> waitFor(F done, double seconds) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (done()) return t.nsecsElapsed() / 1e9;
            QThread::usleep(500);
        }
        return std::nullopt;
    }
    // A null sink only lowers its latency at its next wake-up (up to 2 s after a stream
    // asks), so wait until capture delivers steadily before timing anything.
    void waitForSteadyCapture() {
        ASSERT_TRUE(waitFor([&] { return model->cs().writeIndex.load() > 0; }, 5.0)) << "no samples arrive";
        const std::int64_t before = model->cs().writeIndex.load();
        waitFor([] { return false; }, 0.1);
        ASSERT_GT(model->cs().writeIndex.load() - before, 2400) << "samples arrive in bursts";
    }
    // Starts pacat on a sink; data is written later with play().
    QProcess* player(const QString& sink, int channels, const QString& map = {}) {
        auto* p = new QProcess;
        QStringList args{"--playback",
                         "--device=" + sink,
                         "--format=float32le",
                         "--rate=48000",
                         QString("--channels=%1").arg(channels),
                         "--latency-msec=10",
                         "--raw"};
        if (!map.isEmpty()) args << "--channel-map=" + map;
        p->start("pacat", args);
        EXPECT_TRUE(p->waitForStarted(3000));
        players.push_back(p);
        waitFor([] { return false; }, 0.2); // let it connect
        return p;
    }
    static void play(QProcess* p, const QByteArray& data) { p->write(data); }
    std::optional<int> peakBand() {
        const auto bands = model->spectrum();
        if (!bands) return std::nullopt;
        return int(std::max_element(bands->begin(), bands->end()) - bands->begin());
    }

    QTemporaryDir dir;
    SettingsStore settings;
    PulsePlatform platform;
    std::unique_ptr<DisplayModel> model;
    std::vector<QProcess*> players;
};

TEST_F(PulseServer, LoopbackMonitorIsChosenAtStartUpAndStored) {
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.deviceName(), "Monitor of Orbo Stereo");
    EXPECT_EQ(m.startupChoice(), DisplayModel::InputChoice::Preferred);
    EXPECT_EQ(settings.string(keys::inputDeviceName), "Monitor of Orbo Stereo");
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.status(), "");
    EXPECT_EQ(m.sampleRate(), 48000);
    // The loopback sink is never a play-through target; the others are.
    QStringList outputs;
    for (const OutputDevice& d : m.outputDevices())
        outputs << d.name;
    EXPECT_FALSE(outputs.contains("Orbo Stereo"));
    EXPECT_TRUE(outputs.contains("Speakers"));
}

TEST_F(PulseServer, ToneRaisesTheLevelAndPeaksInItsBandWithin200ms) {
    DisplayModel& m = makeModel();
    waitForSteadyCapture();
    QProcess* p = player("orbo_stereo", 2);
    const float quiet = m.level();
    QElapsedTimer sinceTone;
    sinceTone.start();
    play(p, tone(2, {0, 1}, 1.0, 0.5f));
    const auto seen = waitFor([&] { return m.level() > quiet + 0.3f && peakBand() == 79; }, 2.0);
    ASSERT_TRUE(seen) << "level " << m.level() << ", peak band " << peakBand().value_or(-1);
    const double latency = sinceTone.nsecsElapsed() / 1e9;
    std::printf("tone to picture: %.0f ms\n", latency * 1000);
    EXPECT_LT(latency, 0.2);
}

TEST_F(PulseServer, PlayThroughCarriesTheToneAndThePictureWaits) {
    settings.setValue(keys::outputDeviceName, "Speakers");
    settings.setValue(keys::displayDelayMs, 500);
    DisplayModel& m = makeModel();
    ASSERT_EQ(m.outputStatus(), "");
    ASSERT_TRUE(m.cs().outEnabled.load());
    EXPECT_EQ(m.delaySamples(), 24000);
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitForSteadyCapture();
    // The second sink too takes up to 2 s to lower its latency for the new stream; until
    // then it pulls more than any client buffers and plays a gap.
    waitFor([&] { return sinceStart.elapsed() > 2100; }, 3.0);
    ASSERT_TRUE(waitFor([&] { return m.cs().outPrimed.load(); }, 1.0)) << "play-through never primed";

    QProcess recorder;
    recorder.start("parec", {"--device=speakers.monitor", "--format=float32le", "--rate=48000",
                             "--channels=2", "--latency-msec=10", "--raw"});
    ASSERT_TRUE(recorder.waitForStarted(3000));
    QProcess* p = player("orbo_stereo", 2);
    QElapsedTimer sinceTone;
    sinceTone.start();
    play(p, tone(2, {0, 1}, 1.5, 0.25f));

    // The picture shows the tone half a second late: the delayed ring window is silent at
    // first, then the tone reaches it.
    const auto seen = waitFor([&] { return peakBand() == 79 && m.level() > 0.5f; }, 3.0);
    ASSERT_TRUE(seen);
    const double lag = sinceTone.nsecsElapsed() / 1e9;
    std::printf("tone to delayed picture: %.0f ms\n", lag * 1000);
    EXPECT_GT(lag, 0.45);
    EXPECT_LT(lag, 0.75);

    waitFor([] { return false; }, 1.3);
    recorder.kill();
    recorder.waitForFinished(2000);
    const QByteArray raw = recorder.readAllStandardOutput();
    const auto* s = reinterpret_cast<const float*>(raw.constData());
    const qsizetype frames = raw.size() / 8;
    // From the first loud frame on, one second of continuous tone: at 1 kHz the signal
    // crosses zero upward every 48 frames, and a gap (an under-run) would break that.
    qsizetype start = 0;
    while (start < frames && std::abs(s[2 * start]) < 0.1f)
        ++start;
    ASSERT_LT(start + 48000, frames) << "the tone did not arrive on the second sink";
    int crossings = 0;
    qsizetype longestQuiet = 0, quiet = 0, where = 0;
    for (qsizetype i = start + 1; i < start + 48000; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) ++crossings;
        quiet = std::abs(s[2 * i]) < 0.01f ? quiet + 1 : 0;
        if (quiet > longestQuiet) where = i - start;
        longestQuiet = std::max(longestQuiet, quiet);
        ASSERT_NEAR(s[2 * i], s[2 * i + 1], 1e-6) << "both sides carry the pair";
    }
    EXPECT_NEAR(crossings, 1000, 5) << "1 kHz";
    EXPECT_LT(longestQuiet, 4) << "no silent gap after priming; longest at frame " << where;
}

TEST_F(PulseServer, ChannelPairSelectsChannelsThreeAndFourWithoutRestart) {
    settings.setValue(keys::inputDeviceName, "Monitor of Quad");
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());
    ASSERT_EQ(m.cs().channels, 4);
    waitForSteadyCapture();
    // pacat uses the sink's own channel map for 4 channels, so nothing is remixed.
    QProcess* p = player("quad", 4);
    play(p, tone(4, {2, 3}, 2.0, 0.25f));
    waitFor([] { return false; }, 0.4);
    EXPECT_LT(m.fastLevel(), 0.05f) << "channels 1 and 2 are silent";

    AudioUnit* unit = m.cs().unit;
    m.setChannelPair(1);
    ASSERT_TRUE(waitFor([&] { return m.fastLevel() > 0.3f; }, 1.0));
    EXPECT_EQ(m.cs().unit, unit) << "no restart";
    // The ring holds the sum of channels 3 and 4: two 0.25 tones in phase make 0.5.
    waitFor([] { return false; }, 0.2);
    const std::int64_t w = m.cs().writeIndex.load();
    float peak = 0;
    for (std::int64_t i = w - 4800; i < w; ++i)
        peak = std::max(peak, std::abs(m.cs().ring[i & CaptureState::ringMask]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

} // namespace
} // namespace orbo::test
