// The model on a real PulseAudio server. Run by tests/e2e/audio/pulse-model.sh, which starts
// a private server with the null sinks these tests expect:
//   orbo_stereo "Orbo Stereo" (2 ch), speakers "Speakers" (2 ch), quad "Quad" (4 ch).
#include "audio/DisplayModel.h"
#include "audio/pulse/PulsePlatform.h"
#include "tests/audio/CaptureProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
        ASSERT_TRUE(waitFor([&] { return CaptureProbe::of(*model).writeIndex.load() > 0; }, 5.0))
            << "no samples arrive";
        // Steady: a tenth of a second brings at least half a tenth's samples.
        std::int64_t before = CaptureProbe::of(*model).writeIndex.load();
        QElapsedTimer window;
        window.start();
        ASSERT_TRUE(waitFor(
            [&] {
                if (window.elapsed() < 100) return false;
                const std::int64_t now = CaptureProbe::of(*model).writeIndex.load();
                const bool steady = now - before >= 2400;
                before = now;
                window.restart();
                return steady;
            },
            3.0))
            << "samples arrive only in bursts";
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

// Listening to "Monitor of Speakers" and playing through to "Speakers" would loop the sound
// for ever: the sink is neither offered nor played to, even when it was stored.
TEST_F(PulseServer, TheSinkOfTheMonitoredInputIsNeverPlayedTo) {
    settings.setValue(keys::inputDeviceName, "Monitor of Speakers");
    settings.setValue(keys::outputDeviceName, "Speakers");
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running()) << m.status().toStdString();
    for (const OutputDevice& d : m.outputDevices())
        EXPECT_NE(d.name, "Speakers");
    EXPECT_EQ(m.outputStatus(),
              "Speakers is the output you are listening to, so playing through it would echo.");
    EXPECT_FALSE(CaptureProbe::of(m).outEnabled.load());
}

TEST_F(PulseServer, PlayThroughCarriesTheToneAndThePictureWaits) {
    settings.setValue(keys::outputDeviceName, "Speakers");
    settings.setValue(keys::displayDelayMs, 500);
    DisplayModel& m = makeModel();
    ASSERT_EQ(m.outputStatus(), "");
    ASSERT_TRUE(CaptureProbe::of(m).outEnabled.load());
    EXPECT_EQ(m.delaySamples(), 24000);
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitForSteadyCapture();
    // The second sink too takes up to 2 s to lower its latency for the new stream; until
    // then it pulls more than any client buffers and plays a gap.
    waitFor([&] { return sinceStart.elapsed() > 2100; }, 3.0);
    ASSERT_TRUE(waitFor([&] { return CaptureProbe::of(m).outPrimed.load(); }, 1.0))
        << "play-through never primed";

    // Player and recorder work on files, so that a busy test process can starve neither.
    const QString tonePath = dir.filePath("tone.raw"), recordPath = dir.filePath("speakers.raw");
    {
        QFile file(tonePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tone(2, {0, 1}, 1.5, 0.25f));
    }
    QProcess recorder;
    recorder.start("bash", {"-c", "exec parec --device=speakers.monitor --format=float32le --rate=48000 "
                                  "--channels=2 --latency-msec=50 --raw > '" +
                                      recordPath + "'"});
    ASSERT_TRUE(recorder.waitForStarted(3000));
    waitFor([] { return false; }, 0.2);
    QProcess filePlayer;
    filePlayer.start("bash",
                     {"-c", "exec pacat --device=orbo_stereo --format=float32le --rate=48000 --channels=2 "
                            "--latency-msec=100 --raw < '" +
                                tonePath + "'"});
    ASSERT_TRUE(filePlayer.waitForStarted(3000));

    // Follow the tone into the ring, then into the delayed picture, counted in samples so
    // that a busy machine cannot blur it; meanwhile the output must never run dry.
    std::int64_t scanned = CaptureProbe::of(m).writeIndex.load(), toneAt = -1, pictureAt = -1;
    bool underRun = false;
    QElapsedTimer afterPicture;
    waitFor(
        [&] {
            const std::int64_t w = CaptureProbe::of(m).writeIndex.load();
            for (; toneAt < 0 && scanned < w; ++scanned)
                if (std::abs(CaptureProbe::of(m).ring[scanned & CaptureState::ringMask]) > 0.1f)
                    toneAt = scanned;
            if (toneAt >= 0 && !CaptureProbe::of(m).outPrimed.load()) underRun = true;
            if (toneAt >= 0 && pictureAt < 0 && peakBand() == 79) {
                pictureAt = w;
                afterPicture.start();
            }
            return pictureAt >= 0 && afterPicture.elapsed() > 1300;
        },
        6.0);
    ASSERT_GE(toneAt, 0) << "the tone never reached the ring";
    ASSERT_GE(pictureAt, 0) << "the delayed picture never showed the tone";
    std::printf("tone in the ring to tone in the picture: %lld samples\n", (long long)(pictureAt - toneAt));
    // The delayed window ends 24000 samples behind the writer and must hold enough of the
    // tone to peak: at most its 4096 samples plus one late delivery more.
    EXPECT_GE(pictureAt - toneAt, 24000);
    EXPECT_LE(pictureAt - toneAt, 24000 + 4096 + 8192);
    EXPECT_FALSE(underRun) << "play-through ran dry after priming";

    recorder.terminate();
    recorder.waitForFinished(2000);
    filePlayer.waitForFinished(2000);
    QFile recording(recordPath);
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const QByteArray raw = recording.readAll();
    const auto* s = reinterpret_cast<const float*>(raw.constData());
    const qsizetype frames = raw.size() / 8;
    // From the first loud frame on, a second of the tone at 1 kHz, give or take the 1 %
    // drift step. Whether the tone is continuous is the output callback's part (no under-run
    // after priming, checked above); short gaps here come from a starved server or scheduler
    // and are only reported.
    qsizetype start = 0;
    while (start < frames && std::abs(s[2 * start]) < 0.1f)
        ++start;
    ASSERT_LT(start + 48000, frames) << "the tone did not arrive on the second sink";
    qsizetype lastCrossing = -1, spacingSum = 0, spacings = 0, quietFrames = 0, quiet = 0, longestQuiet = 0;
    for (qsizetype i = start + 1; i < start + 48000; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
            if (lastCrossing >= 0 && i - lastCrossing < 60) {
                spacingSum += i - lastCrossing;
                ++spacings;
            }
            lastCrossing = i;
        }
        const bool silent = std::abs(s[2 * i]) < 0.01f;
        quiet = silent ? quiet + 1 : 0;
        quietFrames += silent ? 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
        ASSERT_NEAR(s[2 * i], s[2 * i + 1], 1e-6) << "both sides carry the pair";
    }
    ASSERT_GT(spacings, 900);
    const double hz = 48000.0 * double(spacings) / double(spacingSum);
    std::printf("second sink: %.1f Hz, longest gap %lld frames\n", hz, (long long)longestQuiet);
    EXPECT_NEAR(hz, 1000.0, 15.0);
    EXPECT_LT(quietFrames, 2400) << "the tone is mostly missing on the second sink";
}

TEST_F(PulseServer, ChannelPairSelectsChannelsThreeAndFourWithoutRestart) {
    settings.setValue(keys::inputDeviceName, "Monitor of Quad");
    DisplayModel& m = makeModel();
    ASSERT_TRUE(m.running());
    ASSERT_EQ(CaptureProbe::of(m).channels, 4);
    waitForSteadyCapture();
    // pacat uses the sink's own channel map for 4 channels, so nothing is remixed.
    QProcess* p = player("quad", 4);
    play(p, tone(4, {2, 3}, 2.0, 0.25f));
    waitFor([] { return false; }, 0.4);
    EXPECT_LT(m.fastLevel(), 0.05f) << "channels 1 and 2 are silent";

    AudioUnit* unit = CaptureProbe::of(m).unit;
    m.setChannelPair(1);
    ASSERT_TRUE(waitFor([&] { return m.fastLevel() > 0.3f; }, 1.0));
    EXPECT_EQ(CaptureProbe::of(m).unit, unit) << "no restart";
    // The ring holds the sum of channels 3 and 4: two 0.25 tones in phase make 0.5.
    waitFor([] { return false; }, 0.2);
    const std::int64_t w = CaptureProbe::of(m).writeIndex.load();
    float peak = 0;
    for (std::int64_t i = w - 4800; i < w; ++i)
        peak = std::max(peak, std::abs(CaptureProbe::of(m).ring[i & CaptureState::ringMask]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

} // namespace
} // namespace orbo::test
