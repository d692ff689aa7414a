// The picture for the chosen style, read from the store: dispatch, one spectrum fetch per frame, the
// backdrop's fresh start, the frame schedule and the composed frame with the "off" text.
#include "render/StylePicture.h"

#include "render/Theme.h"
#include "render/canvas/RecordingCanvas.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace orbo;
using namespace orbo::render;

// Each test gets its own settings file in a temporary directory and a PictureState carried from
// frame to frame. The spectrum source counts its calls.
class StylePicture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.conf")};
    PictureState state;
    int spectrumCalls = 0;
    // The three sources return a constant 0.3, a 140-bin spectrum at -30 that increments
    // spectrumCalls, and 4096 samples at 0.1.
    PictureSources sources{[] { return 0.3; },
                           [this] {
                               ++spectrumCalls;
                               return std::optional(std::vector<double>(140, -30));
                           },
                           [] { return std::optional(std::vector<float>(4096, 0.1f)); }};

    // Writes the style, draws one frame from the settings read back from the store, and returns
    // the number of drawing operations. The state is shared across calls, so time and smoothers
    // carry over.
    std::size_t drawsFor(const QString& style, double t = 100) {
        store.setValue(keys::knobWaveStyle, style);
        RecordingCanvas c;
        drawStylePicture(c, {800, 400}, t, sources, storedPictureSettings(store), state);
        return c.drawOps().size();
    }
};

TEST_F(StylePicture, DispatchesOnTheStoredStyleWithRibbonForUnknownText) {
    // "off" draws nothing and never fetches the spectrum. Each other frame fetches it once, so
    // after ribbon, "Ribbon", the removed key and contours the count is 4.
    EXPECT_EQ(drawsFor("off"), 0u);
    EXPECT_EQ(spectrumCalls, 0);
    const std::size_t ribbon = drawsFor("ribbon");
    EXPECT_EQ(spectrumCalls, 1);
    // Ribbon at default settings: body, 23 petals, petal edges and two glowing edges.
    EXPECT_EQ(ribbon, 1u + 23 + 1 + 2);
    // Miscased text parses as ribbon, so it draws the same count.
    EXPECT_EQ(drawsFor("Ribbon", 100.02), ribbon);
    store.remove(keys::knobWaveStyle);
    RecordingCanvas c;
    EXPECT_EQ(drawStylePicture(c, {800, 400}, 100.04, sources, storedPictureSettings(store), state),
              KnobWaveStyle::ribbon);
    // With the key removed, the frame reports ribbon and the store then reads "ribbon".
    EXPECT_EQ(store.string(keys::knobWaveStyle), "ribbon");
    EXPECT_EQ(drawsFor("contours", 100.06), 1u + 2 + 2 * 32);
    EXPECT_EQ(spectrumCalls, 4);
    // The analyzer draws 40 bars and a peak mark over each.
    EXPECT_EQ(drawsFor("analyzer"), 40u + 40); // bars, and a peak mark over each
}

TEST_F(StylePicture, ReadsRibbonSettingsEveryFrame) {
    store.setValue(keys::ribbonPetals, 3.0);
    // Three petals give a body, 2 petal fills, the petal-edge stroke and two edges: 6.
    EXPECT_EQ(drawsFor("ribbon"), 1u + 2 + 1 + 2);
    store.setValue(keys::ribbonWindowTube, true);
    // Turning the tube on makes the same style draw over a hundred operations.
    EXPECT_GT(drawsFor("ribbon", 100.02), 100u);
}

TEST_F(StylePicture, NonFiniteSettingsReadAsTheirDefaults) {
    // Typed into the settings file by hand; a NaN angle would never ease back.
    store.setValue(keys::ribbonWindowSpinOn, true);
    store.setValue(keys::ribbonWindowSpinSpeed, QStringLiteral("nan"));
    store.setValue(keys::ribbonWindowAngle, QStringLiteral("inf"));
    store.setValue(keys::lobeSize, QStringLiteral("-inf"));
    // The first frame of a fresh state has no time step, so three frames at 1/60 s add two steps
    // at the default speed: 2·0.9·0.09/60.
    for (int f = 0; f < 3; ++f)
        drawsFor("ribbon", 100 + f / 60.0);
    EXPECT_TRUE(std::isfinite(state.ribbon.angle));
    EXPECT_NEAR(state.ribbon.angle, 2 * 0.9 * 0.09 / 60, 1e-9); // the default speed 0.3
    // "-inf" and "inf" typed into the file read back as the defaults 0.4 and 30.
    EXPECT_EQ(storedContourSettings(store).size, 0.4);
    EXPECT_EQ(storedRibbonSettings(store).angleDeg, 30);
}

TEST_F(StylePicture, BackdropStartsAfreshAfterAnotherStyle) {
    drawsFor("bars", 100);
    // bars and analyzer share one backdrop smoother. A ribbon frame leaves it alone, and the first
    // frame of another backdrop style after it starts from zero with lastTime set to that frame's
    // time.
    drawsFor("analyzer", 100.04); // the backdrop stays: smoother carries over
    EXPECT_GT(state.wave.bars[20], 0);
    EXPECT_GT(state.wave.aBars[20], 0);
    drawsFor("ribbon", 100.08);
    EXPECT_GT(state.wave.bars[20], 0); // untouched while away
    drawsFor("eqGraph", 100.1);
    EXPECT_EQ(state.wave.bars[20], 0); // a new backdrop
    EXPECT_EQ(state.wave.lastTime, 100.1);
}

TEST(FrameSchedule, IntervalsPerStyle) {
    // off has interval 0, while ribbon runs at 60 and both contours and bars at 30 frames a
    // second.
    EXPECT_DOUBLE_EQ(minimumFrameInterval(KnobWaveStyle::ribbon, false), 1.0 / 60);
    EXPECT_DOUBLE_EQ(minimumFrameInterval(KnobWaveStyle::contours, true), 1.0 / 30);
    EXPECT_DOUBLE_EQ(minimumFrameInterval(KnobWaveStyle::bars, false), 1.0 / 30);
    EXPECT_DOUBLE_EQ(minimumFrameInterval(KnobWaveStyle::off, false), 0);
}

TEST_F(StylePicture, ComposedFrameHasTheBackgroundAndTheOffText) {
    const QColor bg = Theme::qcolor(Theme::bg);
    EXPECT_EQ(bg, QColor(20, 22, 26));
    for (const char* style : {"off", "ribbon"}) {
        store.setValue(keys::knobWaveStyle, QString(style));
        QImage image(480, 270, QImage::Format_RGB32);
        // composeFrame turns the RGB32 image into premultiplied ARGB32 and keeps the background at
        // both corners for either style.
        composeFrame(image, 100, sources, storedPictureSettings(store), state);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.pixelColor(2, 2), bg) << style;
        EXPECT_EQ(image.pixelColor(477, 267), bg) << style;
        // Something is drawn across the middle row: the text or the ribbon's hairline.
        int lit = 0, rowOfLight = 0;
        for (int y = 120; y < 150; ++y)
            for (int x = 0; x < 480; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c != bg) ++lit;
                if (c.red() > 100 && c.red() < 160 && std::abs(c.green() - c.red()) < 20 && y == 135)
                    ++rowOfLight;
            }
        EXPECT_GT(lit, 100) << style;
        if (QString(style) == "off") {
            // Muted grey text, centred: nothing lit near the left and right edges.
            for (int y = 0; y < 270; ++y) {
                EXPECT_EQ(image.pixelColor(60, y), bg);
                EXPECT_EQ(image.pixelColor(420, y), bg);
            }
        }
    }
}

// Every style at the smallest and largest sizes: a few frames of a music-like spectrum,
// then the frame keeps the background at the corners and lights the middle band.
class EveryStyleAtEverySize : public ::testing::TestWithParam<std::tuple<const char*, QSize>> {};

TEST_P(EveryStyleAtEverySize, DrawsInsideTheFrame) {
    const auto [style, size] = GetParam();
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.conf"));
    store.setValue(keys::knobWaveStyle, QString(style));
    PictureState state;
    double t = 100;
    int frame = 0;
    // Both sources read frame by reference, so each of the four frames gets a shifted spectrum and
    // wave.
    PictureSources sources{[] { return 0.6; },
                           [&] {
                               std::vector<double> spec(140);
                               for (std::size_t j = 0; j < spec.size(); ++j)
                                   spec[j] = -32 + 10 * std::sin(0.21 * double(j) + frame);
                               return std::optional(spec);
                           },
                           [&] {
                               std::vector<float> samples(4096);
                               for (std::size_t i = 0; i < samples.size(); ++i)
                                   samples[i] = 0.3f * float(std::sin(0.03 * double(i) + frame));
                               return std::optional(samples);
                           }};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (frame = 0; frame < 4; ++frame)
        composeFrame(image, t += 1.0 / 30, sources, storedPictureSettings(store), state);
    const QColor bg = Theme::qcolor(Theme::bg);
    const int w = size.width(), h = size.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(image.pixelColor(corner), bg) << corner.x() << "," << corner.y();
    int lit = 0;
    for (int y = h / 4; y < 3 * h / 4; y += 2)
        for (int x = 0; x < w; x += 2)
            lit += image.pixelColor(x, y) != bg;
    // The scan samples every second pixel over the middle half of the height. At 480×270 that is
    // 240·68 = 16320 samples, and more than 480·270/400 = 324 must be lit.
    EXPECT_GT(lit, w * h / 400);
}

INSTANTIATE_TEST_SUITE_P(Styles, EveryStyleAtEverySize,
                         ::testing::Combine(::testing::Values("analyzer", "eqGraph", "bars", "classic",
                                                              "ribbon", "contours"),
                                            ::testing::Values(QSize(480, 270), QSize(3840, 2160))),
                         [](const auto& info) {
                             // Test names become the style and the width, such as ribbon_480.
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param).width());
                         });

namespace {

// On a HiDPI screen the frame is drawn at the device's pixel size with the canvas scaled: the
// same picture as at 1×, but with its own detail in every device pixel, never 2 × 2 blocks.
TEST(ComposeFrame, AtTwiceThePixelRatioEveryDevicePixelIsDrawn) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.conf"));
    PictureSources sources{[] { return 0.6; },
                           [] {
                               std::vector<double> spec(140);
                               for (std::size_t j = 0; j < spec.size(); ++j)
                                   spec[j] = -30 + 12 * std::sin(0.3 * double(j));
                               return std::optional(spec);
                           },
                           {}};
    for (const char* style : {"ribbon", "bars", "off"}) {
        store.setValue(keys::knobWaveStyle, QString(style));
        PictureState one, two;
        QImage single(480, 270, QImage::Format_ARGB32_Premultiplied);
        QImage doubled(960, 540, QImage::Format_ARGB32_Premultiplied);
        for (int f = 0; f < 3; ++f) {
            composeFrame(single, 100 + f / 30.0, sources, storedPictureSettings(store), one);
            // The extra 2.0 draws into the 960×540 image at twice the pixel ratio, while the 1×
            // frame uses its own state.
            composeFrame(doubled, 100 + f / 30.0, sources, storedPictureSettings(store), two, 2.0);
        }
        // A pixel-doubled picture has equal neighbours inside every 2 × 2 block.
        int differing = 0, lit = 0;
        for (int y = 0; y < 540; y += 2)
            for (int x = 0; x < 960; x += 2) {
                // Counts 2×2 blocks whose top-left pixel differs from its right or lower
                // neighbour. More than 100 rules out plain pixel doubling.
                differing += doubled.pixel(x, y) != doubled.pixel(x + 1, y) ||
                             doubled.pixel(x, y) != doubled.pixel(x, y + 1);
                lit += doubled.pixelColor(x, y) != Theme::qcolor(Theme::bg);
            }
        EXPECT_GT(differing, 100) << style;
        // The same picture: scaled down, it matches the 1× frame closely.
        const QImage down = doubled.scaled(480, 270, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        long long sum = 0;
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 480; ++x) {
                const QColor a = down.pixelColor(x, y), b = single.pixelColor(x, y);
                sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue());
            }
        EXPECT_LT(double(sum) / (480.0 * 270 * 3), 6.0) << style << " (mean difference per channel)";
        EXPECT_GT(lit, 200) << style;
    }
}

} // namespace
