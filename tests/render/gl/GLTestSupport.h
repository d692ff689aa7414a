// Shared by the OpenGL canvas tests: one off-screen context for the whole run, the
// per-channel difference of two frames, and a few seconds of something like music.
#pragma once

#include "render/GLFrame.h"
#include "render/GLOffscreen.h"

#include <QImage>
#include <QString>
#include <vector>

namespace orbo::render::test {

// The context every test draws with; fails the test (returns null) when there is none.
GLOffscreen* sharedContext();
GLFrameRenderer* sharedRenderer();
// Gives the GL objects back while the application still exists.
void releaseShared();

// How far two opaque frames are apart, per colour channel (0–255): the mean of the
// absolute differences and their 99.5th percentile; and the largest difference anywhere.
struct Difference {
    double mean[3] = {};
    double p995[3] = {};
    int largest = 0;
    double worstMean() const;
    double worstP995() const;
    QString text() const;
};
Difference difference(const QImage& a, const QImage& b);

// Writes the pair and their difference (amplified) as PNGs when ORBO_GL_COMPARE_DIR is set.
void keepPair(const QString& name, const QImage& raster, const QImage& gl);

// Spectra, samples and levels of a music-like signal, one per frame at 60 frames a second.
struct MusicFrames {
    std::vector<std::vector<double>> spectra;
    std::vector<std::vector<float>> samples;
    std::vector<double> levels;
};
const MusicFrames& musicFrames(int count);

} // namespace orbo::render::test
