// Our own processor time per frame on the OpenGL canvas: a few seconds of music-like frames of
// the ribbon (flat, tube, spin, tube + spin) at 1920x1080, drawn through the canvas into the
// recorded commands (what the live view's "canvas ms/frame" counts), then sent to the driver
// (not timed). The time is the drawing thread's processor time, so other programs on the
// machine disturb it little; the minimum over the repetitions is the figure to compare.
//
//   bash tests/e2e/with-xvfb.sh build/bench/orbo-canvas-bench   (or with DISPLAY set, alone)
#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/StylePicture.h"
#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"
#include "tests/render/gl/GLTestSupport.h"
#include "tools/CpuTime.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace orbo;
using namespace orbo::render;

namespace {

constexpr QSize frameSize(1920, 1080);
constexpr int frameCount = 120; // two seconds at 60 frames a second

void ribbonFrames(benchmark::State& state, std::vector<std::pair<const char*, QVariant>> settings) {
    GLOffscreen* gl = test::sharedContext();
    GLFrameRenderer* renderer = test::sharedRenderer();
    if (!gl || !renderer || !gl->bind(frameSize)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.conf"));
    store.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    for (const auto& [key, value] : settings)
        store.setValue(key, value);
    const PictureSettings picture = storedPictureSettings(store);
    const test::MusicFrames& music = test::musicFrames(frameCount);
    PictureState pictureState;
    double t = 700000000.0;
    std::size_t frame = 0;
    // One frame: the seconds of drawing through the canvas; the driver's work is not counted.
    const auto draw = [&] {
        const std::size_t i = frame++ % frameCount;
        const PictureSources sources{[&, i] { return music.levels[i]; },
                                     [&, i] { return std::optional(music.spectra[i]); },
                                     [&, i] { return std::optional(music.samples[i]); }};
        const double start = tool::threadSeconds();
        GLCanvas canvas(renderer->backend(), frameSize, 1.0);
        canvas.clear(Theme::bg);
        drawStylePicture(canvas, {double(frameSize.width()), double(frameSize.height())}, t, sources, picture,
                         pictureState);
        const double seconds = tool::threadSeconds() - start;
        canvas.finish();
        gl->finish();
        t += 1.0 / 60;
        return seconds;
    };
    // The first frames size the canvas's buffers and let the view settle, as in the live view.
    for (int i = 0; i < 30; ++i)
        draw();
    for (auto _ : state)
        state.SetIterationTime(draw());
}

void BM_FlatRibbon(benchmark::State& state) {
    ribbonFrames(state, {});
}
void BM_Tube(benchmark::State& state) {
    ribbonFrames(state, {{keys::ribbonWindowTube, true}});
}
void BM_Spin(benchmark::State& state) {
    ribbonFrames(state, {{keys::ribbonWindowSpinOn, true}});
}
void BM_TubeAndSpin(benchmark::State& state) {
    ribbonFrames(state, {{keys::ribbonWindowTube, true}, {keys::ribbonWindowSpinOn, true}});
}

double smallest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

#define CANVAS_BENCH(name)                                                                                   \
    BENCHMARK(name)                                                                                          \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(frameCount)                                                                             \
        ->Repetitions(3)                                                                                     \
        ->ComputeStatistics("min", smallest)
CANVAS_BENCH(BM_FlatRibbon);
CANVAS_BENCH(BM_Tube);
CANVAS_BENCH(BM_Spin);
CANVAS_BENCH(BM_TubeAndSpin);

} // namespace

int main(int argc, char** argv) {
    preferOneDriverThread(); // as the application does
    tuneAllocatorForFrames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    test::releaseShared();
    benchmark::Shutdown();
    return 0;
}
