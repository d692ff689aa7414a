/*
 * Gives the OpenGL tests a single offscreen context and frame renderer, created on first use and
 * released by a global test environment after the last test. difference() compares two images
 * channel by channel, returning the mean, the 99.5th percentile and the largest absolute
 * difference, and keepPair optionally writes both images and an amplified difference image to a
 * directory named by an environment variable. musicFrames builds a fixed synthetic piece of music
 * and cuts it into per-frame levels, spectra and sample blocks, caching them for later calls.
 */
#include "GLTestSupport.h"

#include "audio/spectrum/SpectrumMath.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace orbo::render::test {

namespace {
std::unique_ptr<GLOffscreen> context;
std::unique_ptr<GLFrameRenderer> renderer;
} // namespace

GLOffscreen* sharedContext() {
    // The context is made once; when it is not valid it is still kept, so every later call reports
    // the failure again and returns null.
    if (!context) context = std::make_unique<GLOffscreen>();
    if (!context->isValid()) {
        ADD_FAILURE() << "no OpenGL context: " << context->error().toStdString();
        return nullptr;
    }
    return context.get();
}

GLFrameRenderer* sharedRenderer() {
    GLOffscreen* gl = sharedContext();
    if (!gl) return nullptr;
    if (!renderer) {
        // Binding first means initialize runs with the shared context bound; the bind result is
        // not checked here.
        gl->bind(QSize(64, 64));
        renderer = std::make_unique<GLFrameRenderer>();
        QString why;
        if (!renderer->initialize(&why)) {
            ADD_FAILURE() << "the OpenGL canvas cannot start: " << why.toStdString();
            // A renderer that failed to start is dropped, so the next call tries again.
            renderer.reset();
        }
    }
    return renderer.get();
}

void releaseShared() {
    // release needs the context bound, and the renderer goes before the context it was made in.
    if (renderer && context && context->bind(QSize(64, 64))) renderer->release();
    renderer.reset();
    context.reset();
}

namespace {
// The shared context goes after the last test, while the application object still exists.
class SharedContextRelease : public ::testing::Environment {
public:
    void TearDown() override { releaseShared(); }
};
// The environment is registered while statics are initialised, so teardown runs without any test
// asking for it.
[[maybe_unused]] const auto* const sharedContextRelease =
    ::testing::AddGlobalTestEnvironment(new SharedContextRelease);
} // namespace

double Difference::worstMean() const {
    return std::max({mean[0], mean[1], mean[2]});
}

double Difference::worstP995() const {
    return std::max({p995[0], p995[1], p995[2]});
}

QString Difference::text() const {
    return QStringLiteral("mean %1/%2/%3, p99.5 %4/%5/%6, largest %7")
        .arg(mean[0], 0, 'f', 3)
        .arg(mean[1], 0, 'f', 3)
        .arg(mean[2], 0, 'f', 3)
        .arg(p995[0])
        .arg(p995[1])
        .arg(p995[2])
        .arg(largest);
}

Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    // Images of different sizes get the worst value in every measure, so any limit fails.
    if (a.size() != b.size()) {
        d.largest = 255;
        for (int c = 0; c < 3; ++c)
            d.mean[c] = d.p995[c] = 255;
        return d;
    }
    // Both images are converted to ARGB32 so that each scanline reads as QRgb whatever the input
    // format; alpha is not compared.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    std::array<std::array<std::uint64_t, 256>, 3> histogram{};
    std::array<std::uint64_t, 3> sum{};
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int diff[3] = {std::abs(qRed(p[col]) - qRed(q[col])),
                                 std::abs(qGreen(p[col]) - qGreen(q[col])),
                                 std::abs(qBlue(p[col]) - qBlue(q[col]))};
            for (std::size_t c = 0; c < 3; ++c) {
                ++histogram[c][static_cast<std::size_t>(diff[c])];
                sum[c] += static_cast<std::uint64_t>(diff[c]);
                // largest is the single worst difference across all three channels.
                d.largest = std::max(d.largest, diff[c]);
            }
        }
    }
    const double pixels = static_cast<double>(x.width()) * x.height();
    for (std::size_t c = 0; c < 3; ++c) {
        d.mean[c] = static_cast<double>(sum[c]) / pixels;
        std::uint64_t seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[c][static_cast<std::size_t>(v)];
            // The percentile is the smallest level whose cumulative count reaches 99.5% of the
            // pixels: at 1100x620 that is 678590 of 682000 pixels, leaving at most 3410 per
            // channel above it.
            if (static_cast<double>(seen) >= 0.995 * pixels) {
                d.p995[c] = v;
                break;
            }
        }
    }
    return d;
}

void keepPair(const QString& name, const QImage& raster, const QImage& gl) {
    const QString dir = qEnvironmentVariable("ORBO_GL_COMPARE_DIR");
    // With the variable unset or empty, nothing is written.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    raster.save(QDir(dir).filePath(name + QStringLiteral("-raster.png")));
    gl.save(QDir(dir).filePath(name + QStringLiteral("-gl.png")));
    QImage diff(raster.size(), QImage::Format_RGB32);
    for (int row = 0; row < diff.height(); ++row)
        for (int col = 0; col < diff.width(); ++col) {
            const QRgb p = raster.pixel(col, row), q = gl.pixel(col, row);
            // Differences are multiplied by eight so small ones show: 4 becomes 32, and anything
            // from 32 up becomes 255.
            const auto amplify = [](int v) { return std::min(255, 8 * std::abs(v)); };
            diff.setPixel(col, row,
                          qRgb(amplify(qRed(p) - qRed(q)), amplify(qGreen(p) - qGreen(q)),
                               amplify(qBlue(p) - qBlue(q))));
        }
    diff.save(QDir(dir).filePath(name + QStringLiteral("-diff.png")));
}

namespace {

// Chords of plucked harmonic tones, a kick every half second, hi-hat noise between.
std::vector<float> music(double seconds, double rate) {
    // The noise generator has a fixed seed, so every run produces the same samples.
    constexpr double pi = 3.14159265358979323846;
    const auto count = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(count);
    const double chords[2][3] = {{130.81, 164.81, 196.00}, {110.00, 130.81, 164.81}};
    std::mt19937 noise(11);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double beat = std::fmod(t, 0.5);
        // The chord alternates each whole second; beat is the time since the last half-second,
        // which drives every decay below.
        const auto& chord = chords[static_cast<int>(t) % 2];
        double v = 0;
        for (double f : chord)
            for (int h = 1; h <= 6; ++h)
                v += 0.15 / h * std::exp(-beat * (2.0 + h)) * std::sin(2 * pi * f * h * t);
        // The kick is a sine whose pitch falls from 110 Hz towards 50 Hz as the beat goes on.
        v += 0.6 * std::exp(-beat * 18) * std::sin(2 * pi * (50 + 60 * std::exp(-beat * 30)) * t);
        // The shift by 0.25 puts each hi-hat burst midway between kicks.
        v += 0.1 * std::exp(-std::fmod(t + 0.25, 0.5) * 40) * uniform(noise);
        out[n] = static_cast<float>(v * 0.5);
    }
    return out;
}

} // namespace

const MusicFrames& musicFrames(int count) {
    static MusicFrames frames;
    // A cached set with enough frames is returned as is; a larger request rebuilds every frame
    // from scratch.
    if (static_cast<int>(frames.levels.size()) >= count) return frames;
    constexpr double rate = 48000;
    constexpr int block = 4096;
    // At 48000 samples a second a frame steps 800 samples, so frame f's window ends at 4096 +
    // 800f; the signal is made one block plus count+1 frames long to cover the last window.
    const std::vector<float> signal = music(block / rate + (count + 1) / 60.0, rate);
    frames = {};
    for (int f = 0; f < count; ++f) {
        const auto end = static_cast<std::size_t>(block + f * rate / 60);
        std::vector<float> mix(signal.begin() + static_cast<long>(end - block),
                               signal.begin() + static_cast<long>(end));
        double sum = 0;
        for (float s : mix)
            sum += double(s) * s;
        // The level is the window's root mean square times four, capped at 1.
        frames.levels.push_back(std::min(1.0, std::sqrt(sum / block) * 4));
        frames.spectra.push_back(SpectrumMath::compute(mix, rate));
        frames.samples.push_back(std::move(mix));
    }
    return frames;
}

} // namespace orbo::render::test
