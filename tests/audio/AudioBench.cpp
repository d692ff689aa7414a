// orbo-audio-bench: what the audio spine costs. Without a server: the per-frame cost of the
// model's tick plus spectrum, and of the two callbacks. With a server (run-bench.sh starts a
// private one with the "Orbo Stereo" null sink): capture latency from a tone handed to the
// server to the first ring sample above a threshold, and the process's CPU share over 10 s
// of music-like sound.
#include "audio/DisplayModel.h"
#include "audio/pulse/PulsePlatform.h"
#include "audio/sim/SimulatedPlatform.h"
#include "tests/audio/CaptureProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <numbers>

namespace orbo {
namespace {

// Something like music: a bass line, a chord and a noisy top, with a beat envelope.
std::vector<float> musicLike(int frames, double rate, long long phase) {
    // The output is mono; callers point both channels at the same buffer when they want stereo.
    std::vector<float> out(frames);
    // The noise restarts from this fixed seed on every call, so blocks generated with different
    // phases share the same noise.
    std::uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = double(phase + i) / rate;
        // The beat restarts every 0.5 s and decays from 1 with a rate of 6 per second, for example
        // exp(-1.5), about 0.22, a quarter second after each beat.
        const double beat = std::exp(-6.0 * std::fmod(t, 0.5));
        // A 32-bit linear congruential step; unsigned overflow wraps modulo 2^32.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 of the 32 bits scaled to [0, 1), then centred and scaled to about ±0.025.
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
        // The peak stays below full scale: at most 0.3 for the bass, 0.3 for the chord and 0.025
        // for the noise, 0.625 in all.
        const double v =
            0.3 * beat * std::sin(2 * std::numbers::pi * 55 * t) +
            0.1 * (std::sin(2 * std::numbers::pi * 262 * t) + std::sin(2 * std::numbers::pi * 330 * t) +
                   std::sin(2 * std::numbers::pi * 392 * t)) +
            n * beat;
        out[i] = float(v);
    }
    return out;
}

// The members are built in declaration order, so the temporary directory exists before the
// settings file is placed in it, and the model, declared last, is destroyed before the platform
// and settings it refers to.
struct SimRig {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("s.ini")};
    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<DisplayModel> model;
    SimRig() {
        // Device 1 has one 2-channel input stream and device 2 one 2-channel output stream, and
        // naming the speaker as output device turns play-through on.
        platform.addDevice({1, "Music", {2}, {}});
        platform.addDevice({2, "Speaker", {}, {2}});
        settings.setValue(keys::outputDeviceName, "Speaker");
        model = std::make_unique<DisplayModel>(platform, settings, clock,
                                               DisplayModelOptions{dir.filePath("c.json"), nullptr});
    }
};

void BM_TickAndSpectrumPerFrame(benchmark::State& state) {
    SimRig rig;
    rig.settings.setValue(keys::displayLimiter, 0.5);
    // 800 frames is 48000 / 60, the audio that arrives during one frame at 60 fps.
    const std::vector<float> block = musicLike(800, 48000, 0); // one 60 fps frame of audio
    const float* channels[2] = {block.data(), block.data()};
    // Ten warm-up blocks, 8000 frames, fill the history the spectrum reads before timing starts.
    for (int i = 0; i < 10; ++i)
        rig.platform.pumpInput(channels, 800);
    for (auto _ : state) {
        rig.platform.pumpInput(channels, 800);
        // Advancing half a tick per iteration makes the measured time the average per frame of one
        // tick spread over two frames.
        rig.clock.advance(1.0 / 60); // the 1/30 s tick runs every other frame
        benchmark::DoNotOptimize(rig.model->spectrum());
    }
}
BENCHMARK(BM_TickAndSpectrumPerFrame)->Unit(benchmark::kMicrosecond);

void BM_InputCallback480(benchmark::State& state) {
    SimRig rig;
    const std::vector<float> block = musicLike(480, 48000, 0);
    const float* channels[2] = {block.data(), block.data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.platform.pumpInput(channels, 480));
    // Counting frames as items makes the report show frames processed per second.
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_InputCallback480);

void BM_OutputCallback480(benchmark::State& state) {
    SimRig rig;
    const std::vector<float> block = musicLike(480, 48000, 0);
    const float* channels[2] = {block.data(), block.data()};
    std::vector<float> left(480), right(480);
    for (auto _ : state) {
        rig.platform.pumpInput(channels, 480); // keeps the fill level steady
        benchmark::DoNotOptimize(rig.platform.pullOutput(480, left.data(), right.data()));
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_OutputCallback480);

// Real server ----------------------------------------------------------------------------

struct PulseRig {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("s.ini")};
    PulsePlatform platform;
    std::unique_ptr<DisplayModel> model;
    // pacat plays into the null sink whose monitor the model captures.
    QProcess player;

    // Returns false with a readable reason in error at the first step that fails, which the
    // benchmarks pass on to SkipWithError.
    bool start(QString& error) {
        if (!platform.serverAvailable()) {
            error = "no audio server (run tests/audio/run-bench.sh)";
            return false;
        }
        // Capturing the sink's monitor means everything pacat plays into the sink comes back as
        // input.
        settings.setValue(keys::inputDeviceName, "Monitor of Orbo Stereo");
        model = std::make_unique<DisplayModel>(platform, settings, SystemClock::instance(),
                                               DisplayModelOptions{dir.filePath("c.json"), nullptr});
        if (!model->running()) {
            error = "cannot capture from Monitor of Orbo Stereo: " + model->status();
            return false;
        }
        // Mono raw 32-bit float at 48 kHz matches the samples written below, and the 10 ms latency
        // keeps pacat's own buffering out of the measured delay.
        player.start("pacat", {"--playback", "--device=orbo_stereo", "--format=float32le", "--rate=48000",
                               "--channels=1", "--latency-msec=10", "--raw"});
        if (!player.waitForStarted(3000)) {
            error = "cannot start pacat";
            return false;
        }
        // A null sink lowers its latency only at its next wake-up, up to 2 s away.
        spin(2.5);
        return true;
    }
    // Runs the Qt event loop in 5 ms slices with a 1 ms sleep between them, so timers, the model's
    // main-thread work and pacat's pipe keep moving while time passes.
    void spin(double seconds) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(1000);
        }
    }
    // pacat is killed so it does not outlive the benchmark.
    ~PulseRig() {
        player.kill();
        player.waitForFinished(2000);
    }
};

void BM_CaptureLatency(benchmark::State& state) {
    PulseRig rig;
    QString error;
    if (!rig.start(error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    CaptureState& cs = CaptureProbe::of(*rig.model);
    // 4800 samples is 0.1 s of a 1000 Hz tone at amplitude 0.5.
    const std::vector<float> burst = [] {
        std::vector<float> v(4800);
        for (int i = 0; i < 4800; ++i)
            v[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0));
        // Without this the tone starts at 0, then about 0.065, and crosses the 0.1 threshold only
        // at the third sample, about 0.129, so detection would start two samples late.
        v[0] = 0.5f; // the first sample is already above the threshold
        return v;
    }();
    std::vector<double> seen;
    for (auto _ : state) {
        rig.spin(0.3); // silence between bursts
        // Scanning starts from the current write position, so the silence captured before the
        // burst is skipped.
        std::int64_t scanned = cs.writeIndex.load(std::memory_order_acquire);
        QElapsedTimer t;
        t.start();
        // The byte count is four bytes for each float32 sample.
        rig.player.write(reinterpret_cast<const char*>(burst.data()), qint64(burst.size() * 4));
        rig.player.waitForBytesWritten(1000);
        double latency = -1;
        // Polls every 100 µs for at most 2 s, checking each ring sample written since the last
        // poll; the time runs from just before the write, so it includes pacat, the server and the
        // input callback.
        while (latency < 0 && t.elapsed() < 2000) {
            const std::int64_t w = cs.writeIndex.load(std::memory_order_acquire);
            for (; scanned < w; ++scanned)
                if (std::abs(cs.ring[scanned & CaptureState::ringMask]) > 0.1f) {
                    latency = t.nsecsElapsed() / 1e9;
                    break;
                }
            QThread::usleep(100);
        }
        scanned = cs.writeIndex.load();
        if (latency < 0) {
            state.SkipWithError("the burst never reached the ring");
            return;
        }
        seen.push_back(latency);
        // With UseManualTime the reported time is this latency, not the time spent in spin and
        // polling.
        state.SetIterationTime(latency);
    }
    std::sort(seen.begin(), seen.end());
    // Index size / 2 of the sorted list is taken as the median; with 20 runs that is the eleventh
    // smallest value.
    state.counters["median_ms"] = seen[seen.size() / 2] * 1000;
    state.counters["max_ms"] = seen.back() * 1000;
}
BENCHMARK(BM_CaptureLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Counts CPU time of every thread of the process, so the audio callbacks' threads are included
// along with the main thread.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_CapturePathCpuShare10s(benchmark::State& state) {
    PulseRig rig;
    QString error;
    if (!rig.start(error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    // 11 s of audio covers the 0.5 s settle and the 10 s measurement without running out.
    const std::vector<float> music = musicLike(48000 * 11, 48000, 0);
    for (auto _ : state) {
        // QProcess buffers the write; the spin that follows lets the event loop feed pacat.
        rig.player.write(reinterpret_cast<const char*>(music.data()), qint64(music.size() * 4));
        rig.spin(0.5);
        // Capture, callbacks and the model's 30 Hz tick; no drawing.
        const double cpu0 = processCpuSeconds();
        const std::int64_t w0 = CaptureProbe::of(*rig.model).writeIndex.load();
        QElapsedTimer t;
        t.start();
        // exec returns only when the single-shot timer quits the loop after 10000 ms.
        QEventLoop loop; // the main thread sleeps between ticks, as in the application
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = t.nsecsElapsed() / 1e9;
        const double cpu = processCpuSeconds() - cpu0;
        // For example 0.5 s of CPU over 10 s of wall time gives 5 percent of one core.
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        // Frames written to the ring divided by the rate; close to 10 s when capture kept up over
        // the whole window.
        state.counters["captured_s"] = double(CaptureProbe::of(*rig.model).writeIndex.load() - w0) / 48000.0;
        state.counters["level"] = rig.model->level();
    }
}
BENCHMARK(BM_CapturePathCpuShare10s)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace orbo

// The QCoreApplication has to exist before any benchmark runs, because the rigs use QProcess,
// timers and event loops.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
