// The picture must not change: every style and variant drawn on the raster canvas (the
// reference) and on the OpenGL canvas from the same state and inputs, compared pixel by
// pixel at 1100x620. Anti-aliasing may differ a little along edges; shapes, colours and
// glows may not. Per colour channel the mean difference stays under 0.8 of a grey level
// (the pictures differ by 0.5 at most) and the 99.5th percentile under 16 levels (11 at
// most): a halo at half strength, plus-lighter drawn as normal or a transform shifted by
// half a pixel each break one or the other.
#include "GLTestSupport.h"
#include "render/StylePicture.h"
#include "render/canvas/RecordingCanvas.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace orbo;
using namespace orbo::render;
using namespace orbo::render::test;

namespace {

constexpr QSize frameSize(1100, 620);
constexpr int warmUp = 40;  // frames that bring the smoothers, spin and depth under way
constexpr int compared = 3; // frames then drawn on both canvases
// Limits per colour channel, grey levels 0–255.
constexpr double meanLimit = 0.8;
constexpr double p995Limit = 16;

struct Variant {
    const char* name;
    const char* style;
    std::vector<std::pair<const char*, QVariant>> settings;
};

void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

class PictureCompare : public ::testing::TestWithParam<Variant> {};

TEST_P(PictureCompare, GLDrawsWhatTheRasterCanvasDraws) {
    const Variant& v = GetParam();
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.conf"));
    store.setValue(keys::knobWaveStyle, QString::fromLatin1(v.style));
    for (const auto& [key, value] : v.settings)
        store.setValue(key, value);
    const PictureSettings picture = storedPictureSettings(store);

    const MusicFrames& music = musicFrames(warmUp + compared);
    const auto sources = [&](int f) {
        const auto i = static_cast<std::size_t>(f);
        return PictureSources{[&, i] { return music.levels[i]; },
                              [&, i] { return std::optional(music.spectra[i]); },
                              [&, i] { return std::optional(music.samples[i]); }};
    };
    const Size size{static_cast<double>(frameSize.width()), static_cast<double>(frameSize.height())};
    PictureState state;
    double t = 700000000.0;
    for (int f = 0; f < warmUp; ++f, t += 1.0 / 60) {
        RecordingCanvas discard;
        drawStylePicture(discard, size, t, sources(f), picture, state);
    }
    PictureState rasterState = state, glState = state;
    for (int f = warmUp; f < warmUp + compared; ++f, t += 1.0 / 60) {
        QImage raster(frameSize, QImage::Format_ARGB32_Premultiplied);
        composeFrame(raster, t, sources(f), picture, rasterState);
        ASSERT_TRUE(gl->bind(frameSize));
        composeFrameGL(*renderer, frameSize, 1.0, t, sources(f), picture, glState);
        const QImage drawn = gl->readBack();
        const Difference d = difference(raster, drawn);
        std::cout << v.name << " frame " << f << ": " << d.text().toStdString() << '\n';
        if (f == warmUp + compared - 1) keepPair(QString::fromLatin1(v.name), raster, drawn);
        EXPECT_LE(d.worstMean(), meanLimit) << v.name << ": " << d.text().toStdString();
        EXPECT_LE(d.worstP995(), p995Limit) << v.name << ": " << d.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStyle, PictureCompare,
    ::testing::Values(
        Variant{"ribbon", "ribbon", {}}, Variant{"ribbonTube", "ribbon", {{keys::ribbonWindowTube, true}}},
        Variant{"ribbonSpinning", "ribbon", {{keys::ribbonWindowSpinOn, true}}},
        Variant{"ribbonDrift", "ribbon", {{keys::ribbonWindowDrift, true}}},
        Variant{"ribbonSolid", "ribbon", {{keys::ribbonWindowSolid, 1.0}}},
        // Sheer patches under strands that add light.
        Variant{
            "ribbonSheerTube", "ribbon", {{keys::ribbonWindowTube, true}, {keys::ribbonWindowSolid, 0.3}}},
        Variant{"contours", "contours", {}},
        Variant{"contoursSpinning", "contours", {{keys::lobeSpinOn, true}}},
        Variant{"analyzer", "analyzer", {}}, Variant{"eqGraph", "eqGraph", {}}, Variant{"bars", "bars", {}},
        Variant{"classic", "classic", {}}, Variant{"off", "off", {}}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

} // namespace
