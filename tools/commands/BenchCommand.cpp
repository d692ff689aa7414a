// orbo-tool bench [--size WxH] [--frames N] [--canvas raster|gl|both]: draws every style for
// N frames of a music-like signal and prints the median and 95th-percentile milliseconds
// per frame, the median processor time per frame (all threads of the process, the OpenGL
// driver's included, which stays meaningful on a busy machine) and the frames a second
// that makes. The spectra and samples are prepared before timing; only drawing is timed,
// and an OpenGL frame counts until the GPU has finished it.
#include "audio/sim/MusicSignal.h"
#include "audio/spectrum/SpectrumMath.h"
#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/StylePicture.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"
#include "tools/CpuTime.h"
#include "tools/ToolCommand.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <functional>

namespace orbo::tool {

namespace {

// Sample rate of the generated signal. Each frame's samples are a block-long window of it.
constexpr double rate = 48000;
constexpr int block = 4096;
// Both the window shift per frame (48000 / 60 = 800 samples) and the clock step per frame come
// from this.
constexpr double frameRate = 60;

// Linear interpolation between ranks on a sorted copy. With 120 values and q = 0.95, at = 113.05,
// so the result is the 114th value plus 5 % of the gap to the 115th. Callers pass at least one
// value, since frames is at least 1.
double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    const auto hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (at - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

using DrawFrame = std::function<void(double t, const render::PictureSources&, render::PictureState&)>;

// One line of a table: the label printed, the style name stored under knobWaveStyle, and settings
// that apply to that row only.
struct Row {
    const char* label;
    const char* style;
    std::vector<std::pair<const char*, QVariant>> extra;
};

// The command's options; a new option is declared here and read in runBench.
void declareOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("size"), QStringLiteral("Picture size, WIDTHxHEIGHT (default 1920x1080)."),
         QStringLiteral("wxh")},
        {QStringLiteral("frames"), QStringLiteral("Frames per style, 1 to 100000 (default 120)."),
         QStringLiteral("n")},
        {QStringLiteral("canvas"), QStringLiteral("raster, gl or both (default both)."),
         QStringLiteral("canvas")},
    });
}

int runBench(const QCommandLineParser& parser) {
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("bench: unexpected argument '%1'").arg(parser.positionalArguments().first()));
    QSize size(1920, 1080);
    if (parser.isSet(QStringLiteral("size"))) {
        const QString v = parser.value(QStringLiteral("size"));
        const auto parsed = parseSize(v);
        if (!parsed) return fail(QStringLiteral("--size: '%1' is not WIDTHxHEIGHT").arg(v));
        size = *parsed;
    }
    // 120 frames unless --frames gives a count from 1 to 100000. toInt's ok flag rejects text such
    // as '12x'.
    int frames = 120;
    if (parser.isSet(QStringLiteral("frames"))) {
        const QString v = parser.value(QStringLiteral("frames"));
        bool ok = false;
        frames = v.toInt(&ok);
        if (!ok || frames < 1 || frames > 100000)
            return fail(QStringLiteral("--frames: '%1' is not a count from 1 to 100000").arg(v));
    }
    const QString canvases = parser.isSet(QStringLiteral("canvas")) ? parser.value(QStringLiteral("canvas"))
                                                                    : QStringLiteral("both");
    if (canvases != QLatin1String("raster") && canvases != QLatin1String("gl") &&
        canvases != QLatin1String("both"))
        return fail(QStringLiteral("--canvas: '%1' is not raster, gl or both").arg(canvases));

    // Spectra and samples of every frame, at the default display gain of -16 dB.
    const std::vector<float> signal =
        MusicSignal(rate).take(std::size_t((block / rate + (frames + 1) / frameRate) * rate));
    // −16 dB as an amplitude factor: 10^(−16/20) ≈ 0.158.
    const float gain = static_cast<float>(std::pow(10.0, -16.0 / 20.0));
    std::vector<std::vector<double>> spectra(static_cast<std::size_t>(frames));
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(frames));
    std::vector<double> levels(static_cast<std::size_t>(frames));
    // All audio work happens here, before any timing, so the timed loop only draws.
    for (int f = 0; f < frames; ++f) {
        // Frame f's window ends 800 samples after frame f − 1's: frame 0 ends at 4096 and frame 1
        // at 4896. The signal holds block + (frames + 1) × 800 samples, so the last window fits.
        const auto end = static_cast<std::size_t>(block + f * rate / frameRate);
        std::vector<float> mix(signal.begin() + static_cast<long>(end - block),
                               signal.begin() + static_cast<long>(end));
        double sum = 0;
        for (float& s : mix) {
            s *= gain;
            sum += double(s) * s;
        }
        // RMS of the gained block, times 4, capped at 1. An RMS of 0.1 gives a level of 0.4.
        levels[static_cast<std::size_t>(f)] = std::min(1.0, std::sqrt(sum / block) * 4);
        spectra[static_cast<std::size_t>(f)] = SpectrumMath::compute(mix, rate);
        samples[static_cast<std::size_t>(f)] = std::move(mix);
    }

    // Settings go to a file in a temporary folder, so rows can set and remove keys without
    // touching the user's settings.
    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    SettingsStore store(dir.filePath(QStringLiteral("bench.conf")));
    // The 'off' picture is text, which needs a QGuiApplication. Without one, that row is skipped
    // in both tables.
    const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;

    const std::vector<Row> rows = {
        {"off", "off", {}},
        {"analyzer", "analyzer", {}},
        {"eqGraph", "eqGraph", {}},
        {"bars", "bars", {}},
        {"classic", "classic", {}},
        {"ribbon", "ribbon", {}},
        {"ribbon (3D tube)", "ribbon", {{keys::ribbonWindowTube, true}}},
        {"ribbon (spinning)", "ribbon", {{keys::ribbonWindowSpinOn, true}}},
        {"ribbon (drift)", "ribbon", {{keys::ribbonWindowDrift, true}}},
        {"ribbon (solid)", "ribbon", {{keys::ribbonWindowSolid, 1.0}}},
        {"contours", "contours", {}},
        {"contours (spinning)", "contours", {{keys::lobeSpinOn, true}}},
    };

    QTextStream out(stdout);
    // Declared outside `table` so the draw lambdas, which capture it by reference, see each row's
    // settings.
    render::PictureSettings picture; // the row's settings, read once the store holds them
    const auto table = [&](const QString& title, const DrawFrame& draw) {
        out << QStringLiteral("%1, %2x%3, %4 frames\n")
                   .arg(title)
                   .arg(size.width())
                   .arg(size.height())
                   .arg(frames);
        // A negative field width left-aligns the style column; the number columns are
        // right-aligned.
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(QStringLiteral("style"), -22)
                   .arg(QStringLiteral("median ms"), 10)
                   .arg(QStringLiteral("p95 ms"), 10)
                   .arg(QStringLiteral("cpu ms"), 10)
                   .arg(QStringLiteral("fps"), 8);
        for (const Row& row : rows) {
            if (QLatin1String(row.style) == QLatin1String("off") && !canDrawText) {
                out << QStringLiteral("%1 %2\n")
                           .arg(QLatin1String(row.label), -22)
                           .arg(QStringLiteral("(needs fonts, skipped)"));
                continue;
            }
            // Every row's extra keys are removed first, so the tube, spin, drift or solid setting
            // of one row does not leak into the rows after it.
            for (const auto& r : rows)
                for (const auto& [key, _] : r.extra)
                    store.remove(key);
            store.setValue(keys::knobWaveStyle, QString::fromLatin1(row.style));
            for (const auto& [key, value] : row.extra)
                store.setValue(key, value);
            // Read only after the store holds the row's settings.
            picture = render::storedPictureSettings(store);

            // A fresh state for each row, so one style's memory does not change another style's
            // timing.
            render::PictureState state;
            std::vector<double> times, cpu;
            times.reserve(static_cast<std::size_t>(frames));
            cpu.reserve(static_cast<std::size_t>(frames));
            double t = 800000000.0;
            for (int f = 0; f < frames; ++f) {
                const auto idx = static_cast<std::size_t>(f);
                // The lambdas capture idx by reference, so they hold only while this iteration's
                // draw runs.
                render::PictureSources sources{[&] { return levels[idx]; },
                                               [&] { return std::optional(spectra[idx]); },
                                               [&] { return std::optional(samples[idx]); }};
                QElapsedTimer timer;
                // The processor clock and the wall timer both bracket only the draw call, which
                // leaves the sources' construction untimed.
                const double cpuStart = processSeconds();
                timer.start();
                draw(t, sources, state);
                // Nanoseconds to milliseconds.
                times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                cpu.push_back((processSeconds() - cpuStart) * 1e3);
                t += 1.0 / frameRate;
            }
            double total = 0;
            for (double ms : times)
                total += ms;
            // fps comes from the mean time, not the median: 120 frames taking 600 ms in all print
            // 200.0.
            out << QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(QLatin1String(row.label), -22)
                       .arg(percentile(times, 0.5), 10, 'f', 2)
                       .arg(percentile(times, 0.95), 10, 'f', 2)
                       .arg(percentile(cpu, 0.5), 10, 'f', 2)
                       .arg(1000.0 * frames / total, 8, 'f', 1);
            out.flush();
        }
    };

    // Raster runs for 'raster' and 'both'.
    if (canvases != QLatin1String("gl")) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        table(QStringLiteral("raster canvas"),
              [&](double t, const render::PictureSources& sources, render::PictureState& state) {
                  render::composeFrame(image, t, sources, picture, state);
              });
    }
    if (canvases != QLatin1String("raster")) {
        render::preferOneDriverThread(); // as the application does
        render::GLOffscreen gl;
        render::GLFrameRenderer renderer;
        // why starts with the offscreen context's own error. If the context is valid but binding
        // the size or initialising the renderer fails without a reason, a generic one is given.
        // When bind fails, initialize is never called.
        QString why = gl.error();
        if (gl.isValid() && (!gl.bind(size) || !renderer.initialize(&why)) && why.isEmpty())
            why = QStringLiteral("no framebuffer of that size");
        if (!why.isEmpty()) {
            out << QStringLiteral("gl canvas: not available (%1)\n").arg(why);
            // Exit 1 only when gl was the only canvas asked for. With 'both', the raster table has
            // already been printed and the run still returns 0.
            return canvases == QLatin1String("gl") ? 1 : 0;
        }
        table(QStringLiteral("gl canvas (%1)").arg(gl.description()),
              [&](double t, const render::PictureSources& sources, render::PictureState& state) {
                  render::composeFrameGL(renderer, size, 1.0, t, sources, picture, state);
                  gl.finish(); // the frame counts until the GPU is done with it
              });
        renderer.release();
    }
    return 0;
}

// A namespace-scope object, so it is built during static initialisation, before main reads the
// command line.
const ToolCommand command("bench", "[--size WxH] [--frames N] [--canvas raster|gl|both]",
                          "Times every style on the raster and OpenGL canvases, in milliseconds per frame.",
                          declareOptions, runBench);

} // namespace

} // namespace orbo::tool
