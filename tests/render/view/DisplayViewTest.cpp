// The display view on the offscreen platform: the redraw schedule, one spectrum call per
// frame, the status line, and the frozen picture while a password is asked for. The view
// draws from plain sources here; tests/app checks it fed by the display model.
#include "render/view/DisplayView.h"

#include "render/view/GLSurface.h"
#include "render/view/SaverFace.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace orbo;

namespace {

class DisplayViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings =
        std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
    SaverFace saver{*settings};
    int phase = 0; // moves the spectrum and the samples on
    double t = 800000000.0;

    DisplayView::Inputs inputs() {
        DisplayView::Inputs in;
        in.picture.level = [] { return 0.6; };
        in.picture.spectrum = [this] {
            std::vector<double> spec(140);
            for (std::size_t j = 0; j < spec.size(); ++j)
                spec[j] = -30 + 12 * std::sin(0.2 * double(j) + phase);
            return std::optional(spec);
        };
        in.picture.samples = [this] {
            std::vector<float> samples(4096);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.4f * float(std::sin(0.05 * double(i) + phase));
            return std::optional(samples);
        };
        in.now = [this] { return t += 1.0 / 60; };
        return in;
    }

    std::unique_ptr<DisplayView> makeView(SaverFace* flags) {
        auto view = std::make_unique<DisplayView>(inputs(), *settings, flags, false);
        view->resize(640, 360);
        return view;
    }

    QImage grab(DisplayView& view) {
        view.repaint();
        return view.grab().toImage();
    }
};

TEST_F(DisplayViewTest, FrameIntervalFollowsTheStyleAndTheSaver) {
    auto owned = makeView(&saver);
    DisplayView& view = *owned;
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
          Case{"ribbon", true, true, 0}, Case{"contours", false, true, 0}, Case{"off", false, false, 0},
          // the backdrop styles keep moving behind the password card
          Case{"analyzer", true, true, 34}, Case{"bars", false, true, 34}}) {
        settings->setValue(keys::knobWaveStyle, QString::fromUtf8(c.style));
        saver.setActive(c.active);
        saver.setAuthenticating(c.authenticating);
        EXPECT_EQ(view.frameIntervalMs(), c.interval)
            << c.style << " active " << c.active << " auth " << c.authenticating;
    }
}

TEST_F(DisplayViewTest, EveryStyleAsksForTheSpectrumAtMostOncePerFrame) {
    auto owned = makeView(nullptr);
    DisplayView& view = *owned;
    for (const char* style : {"ribbon", "contours", "analyzer", "eqGraph", "bars"}) {
        settings->setValue(keys::knobWaveStyle, QString::fromUtf8(style));
        const long long calls = view.spectrumCalls(), frames = view.framesDrawn();
        for (int i = 0; i < 5; ++i)
            grab(view);
        EXPECT_EQ(view.spectrumCalls() - calls, view.framesDrawn() - frames) << style;
    }
}

TEST_F(DisplayViewTest, AStyleChangeShowsAtTheNextFrame) {
    auto owned = makeView(nullptr);
    DisplayView& view = *owned;
    settings->setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    const QImage ribbon = grab(view);
    settings->setValue(keys::knobWaveStyle, QStringLiteral("off"));
    const QImage off = grab(view);
    EXPECT_NE(ribbon, off);
    // Off: the background everywhere except the centred text.
    const QColor bg(20, 22, 26);
    EXPECT_EQ(off.pixelColor(20, 180), bg);
    EXPECT_EQ(off.pixelColor(620, 180), bg);
}

TEST_F(DisplayViewTest, TheStatusLineShowsOnlyWithAStatus) {
    settings->setValue(keys::knobWaveStyle, QStringLiteral("off"));
    auto owned = makeView(nullptr);
    DisplayView& view = *owned;
    const QImage quiet = grab(view);
    // Bottom band where the status line would be.
    auto lit = [](const QImage& image) {
        int count = 0;
        for (int y = 300; y < 340; ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) != QColor(20, 22, 26);
        return count;
    };
    EXPECT_EQ(lit(quiet), 0);
    view.setStatus(QStringLiteral("Could not listen to Speakers: start failed (-1)"));
    EXPECT_GT(lit(grab(view)), 20);
    view.setStatus({});
    EXPECT_EQ(lit(grab(view)), 0);
}

TEST_F(DisplayViewTest, WhileAuthenticatingThePictureFreezes) {
    auto owned = makeView(&saver);
    DisplayView& view = *owned;
    view.resize(640, 360);
    grab(view);
    saver.setAuthenticating(true);
    const long long calls = view.spectrumCalls();
    const QImage frozen = grab(view);
    ++phase;
    EXPECT_EQ(grab(view), frozen);
    EXPECT_EQ(view.spectrumCalls(), calls) << "nothing is recomputed";
    saver.setAuthenticating(false);
    grab(view);
    EXPECT_EQ(view.spectrumCalls(), calls + 1);
}

// Settings writes and status changes only mark the next frame, and a repaint asked for by the
// window system shows the last picture again: a write and a repaint every 2 ms must not make
// the picture (and its smoothers) step faster than its 30 frames a second. (The analyzer is
// cheap enough here to be drawn sooner than its interval if the view let it.)
TEST_F(DisplayViewTest, WritesAndRepaintsNeverMakeFramesComeFaster) {
    settings->setValue(keys::knobWaveStyle, QStringLiteral("analyzer"));
    auto owned = makeView(nullptr);
    DisplayView& view = *owned;
    view.show();
    QElapsedTimer wall;
    wall.start();
    while (view.framesDrawn() == 0 && wall.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const long long before = view.spectrumCalls(), drawnBefore = view.framesDrawn();
    wall.restart();
    // At least 0.6 s of writes, longer on a busy machine until the timeline has shown a few
    // frames.
    const auto computedSoFar = [&] { return view.spectrumCalls() - before; };
    for (int i = 0; wall.elapsed() < 600 || (computedSoFar() < 3 && wall.elapsed() < 10'000); ++i) {
        settings->setValue(keys::ribbonWindowRandom, 0.001 * (i % 100));
        if (i % 3 == 0) view.setStatus(QString::number(i));
        view.repaint();
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const long long computed = computedSoFar();
    EXPECT_EQ(computed, view.framesDrawn() - drawnBefore) << "a repaint is no new picture";
    EXPECT_LE(computed, wall.elapsed() / 33 + 2) << "pictures computed in " << wall.elapsed() << " ms";
    EXPECT_GE(computed, 3) << "the timeline still runs";
}

} // namespace

TEST(GLStarterWithoutDisplay, SaysWhyTheOpenGLCanvasCannotComeUp) {
    // No X server here: the view goes on with the raster canvas and is told why.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "an X server is at hand";
    GLStarter starter;
    QSignalSpy ready(&starter, &GLStarter::ready);
    QSignalSpy failed(&starter, &GLStarter::failed);
    starter.start();
    ASSERT_TRUE(failed.wait(60000) || failed.count() == 1);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(failed.value(0).value(0).toString().isEmpty());
}
