// The display view on the offscreen platform: the redraw schedule, one spectrum call per
// frame, the status line, and the frozen picture while a password is asked for.
#include "render/view/DisplayView.h"

#include "app/store/SettingsStore.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "saver/SaverStatus.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace orbo;

namespace {

// Each test gets a simulated stereo input device at 48 kHz and a model built over it, with its
// settings and clip file in a private temporary folder. SetUp feeds audio before any view exists,
// so the first frame already has samples to analyse.
class DisplayViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<SettingsStore> settings;
    // Declared after settings, so it is destroyed before the store whose reference its constructor
    // takes.
    std::unique_ptr<DisplayModel> model;
    SaverStatus saver;

    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
        platform.addDevice(
            {.id = 3, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
        model = std::make_unique<DisplayModel>(
            platform, *settings, clock, DisplayModel::Options{.clipFilePath = dir.filePath("clips.json")});
        // 8192 frames is eight blocks of 1024, about 171 ms at 48 kHz.
        feedTone(8192);
    }

    // A 440 Hz tone into the running input, in blocks of 1024 frames.
    void feedTone(int frames) {
        std::vector<float> left(1024), right(1024);
        // Frame counts round up to whole blocks: 1500 would pump 2048 frames. The phase runs on
        // done + i so blocks join without a jump, but each call starts again at phase zero.
        for (int done = 0; done < frames; done += 1024) {
            for (int i = 0; i < 1024; ++i)
                left[i] = right[i] = float(0.5 * std::sin(2 * M_PI * 440 * (done + i) / 48000.0));
            const float* channels[] = {left.data(), right.data()};
            platform.pumpInput(channels, 1024);
        }
    }

    QImage grab(DisplayView& view) {
        // repaint() paints at once instead of queueing an update, so the view's frame and spectrum
        // counters have moved before the image is taken.
        view.repaint();
        return view.grab().toImage();
    }
};

// Ribbon and contours run at 17 ms and slow to 34 ms while the saver is active. Analyzer, classic
// and bars give 34 ms. Authenticating or "off" gives 0 for any style, and "Ribbon" shows that
// style names are matched without regard to case.
TEST_F(DisplayViewTest, FrameIntervalFollowsTheStyleAndTheSaver) {
    DisplayView view(*model, *settings, &saver, false);
    struct Case {
        const char* style;
        bool active;
        bool authenticating;
        int interval;
    };
    for (const Case& c :
         {Case{"ribbon", false, false, 17}, Case{"contours", false, false, 17},
          Case{"Ribbon", false, false, 17}, Case{"analyzer", false, false, 34},
          Case{"classic", false, false, 34}, Case{"ribbon", true, false, 34}, Case{"bars", true, false, 34},
          Case{"ribbon", true, true, 0}, Case{"contours", false, true, 0}, Case{"off", false, false, 0}}) {
        // One view serves every case, and each case sets the style and both saver flags, so the
        // interval has to be worked out again from the current state on every call.
        settings->setValue(keys::knobWaveStyle, QString::fromUtf8(c.style));
        saver.setActive(c.active);
        saver.setAuthenticating(c.authenticating);
        EXPECT_EQ(view.frameIntervalMs(), c.interval)
            << c.style << " active " << c.active << " auth " << c.authenticating;
    }
}

// Counters are compared as differences per style, so frames drawn under the previous style do not
// count. Equality means exactly one spectrum call for each frame drawn.
TEST_F(DisplayViewTest, EveryStyleAsksForTheSpectrumAtMostOncePerFrame) {
    DisplayView view(*model, *settings, nullptr, false);
    view.resize(640, 360);
    for (const char* style : {"ribbon", "contours", "analyzer", "eqGraph", "bars"}) {
        settings->setValue(keys::knobWaveStyle, QString::fromUtf8(style));
        const long long calls = view.spectrumCalls(), frames = view.framesDrawn();
        for (int i = 0; i < 5; ++i)
            grab(view);
        EXPECT_EQ(view.spectrumCalls() - calls, view.framesDrawn() - frames) << style;
    }
}

// Both images come from the same view, so the style switch must take effect at the next paint
// without a new view.
TEST_F(DisplayViewTest, AStyleChangeShowsAtTheNextFrame) {
    DisplayView view(*model, *settings, nullptr, false);
    view.resize(640, 360);
    settings->setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    const QImage ribbon = grab(view);
    settings->setValue(keys::knobWaveStyle, QStringLiteral("off"));
    const QImage off = grab(view);
    EXPECT_NE(ribbon, off);
    // Off: the background everywhere except the centred text.
    const QColor bg(20, 22, 26);
    // Both points are at half height and 20 px in from the left and right edges of the 640 by 360
    // view, clear of the centred text.
    EXPECT_EQ(off.pixelColor(20, 180), bg);
    EXPECT_EQ(off.pixelColor(620, 180), bg);
}

TEST_F(DisplayViewTest, TheStatusLineShowsOnlyWithAStatus) {
    // Style "off" leaves only the background in the bottom band, so any lit pixel there belongs to
    // the status line.
    settings->setValue(keys::knobWaveStyle, QStringLiteral("off"));
    DisplayView view(*model, *settings, nullptr, false);
    view.resize(640, 360);
    const QImage quiet = grab(view);
    // Bottom band where the status line would be.
    auto lit = [](const QImage& image) {
        int count = 0;
        // Rows 300 to 339 of the 360-pixel height, across the full width.
        for (int y = 300; y < 340; ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) != QColor(20, 22, 26);
        return count;
    };
    EXPECT_EQ(lit(quiet), 0);
    // processEvents delivers the lost server to the model before its status is read.
    platform.loseServer(-1); // the model reports it in its status
    QApplication::processEvents();
    ASSERT_FALSE(model->status().isEmpty());
    EXPECT_GT(lit(grab(view)), 20);
}

// The first grab makes a picture to freeze. calls is read after authentication starts, so the
// frozen grab itself must not ask for the spectrum. Once authentication ends, one grab costs
// exactly one call.
TEST_F(DisplayViewTest, WhileAuthenticatingThePictureFreezes) {
    DisplayView view(*model, *settings, &saver, false);
    view.resize(640, 360);
    grab(view);
    saver.setAuthenticating(true);
    const long long calls = view.spectrumCalls();
    const QImage frozen = grab(view);
    // New audio arrives while frozen, yet the next grab must equal the frozen one pixel for pixel.
    feedTone(4096);
    EXPECT_EQ(grab(view), frozen);
    EXPECT_EQ(view.spectrumCalls(), calls) << "nothing is recomputed";
    saver.setAuthenticating(false);
    grab(view);
    EXPECT_EQ(view.spectrumCalls(), calls + 1);
}

} // namespace
