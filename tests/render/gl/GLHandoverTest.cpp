// The display view's canvases at start: the raster canvas draws the first pictures while the
// OpenGL canvas comes up on a thread of its own, then the OpenGL canvas takes over and the
// pictures go on (in a private Xvfb, as the application runs).
#include "render/view/DisplayView.h"
#include "render/view/GLSurface.h"
#include "store/SettingsStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orbo;

namespace {

// Runs the event loop until `done` holds or the deadline passes; the machine may be busy.
template <typename Done> bool waitFor(Done done, int deadlineMs = 120000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < deadlineMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

TEST(GLHandover, TheRasterCanvasDrawsFirstThenTheOpenGLCanvasTakesOver) {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("OrboDisplay.ini"));
    settings.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    double t = 800000000.0;
    DisplayView::Inputs in;
    in.picture.level = [] { return 0.6; };
    in.picture.spectrum = [] { return std::optional(std::vector<double>(140, -20.0)); };
    in.picture.samples = [] { return std::optional(std::vector<float>(4096, 0.3f)); };
    in.now = [&t] { return t += 1.0 / 60; };
    DisplayView view(in, settings, nullptr, false);
    std::vector<std::string> canvases; // the canvas of every picture drawn
    QObject::connect(&view, &DisplayView::frameDrawn, [&] { canvases.emplace_back(view.canvasName()); });
    view.resize(320, 180);
    view.show();

    const auto glPictures = [&] { return std::count(canvases.begin(), canvases.end(), "gl"); };
    ASSERT_TRUE(waitFor([&] { return glPictures() >= 5; })) << canvases.size() << " pictures, none on OpenGL";
    EXPECT_EQ(canvases.front(), "raster");
    // Once over, it stays over.
    const auto firstGL = std::find(canvases.begin(), canvases.end(), "gl");
    EXPECT_EQ(std::count(firstGL, canvases.end(), "raster"), 0);
}

TEST(GLHandover, TheStarterHandsOverAContextThatDrawsOrSaysWhyNot) {
    GLStarter starter;
    QSignalSpy ready(&starter, &GLStarter::ready);
    QSignalSpy failed(&starter, &GLStarter::failed);
    starter.start();
    ASSERT_TRUE(waitFor([&] { return ready.count() + failed.count() > 0; }));
    ASSERT_EQ(ready.count(), 1) << failed.value(0).value(0).toString().toStdString();
    auto gl = starter.takeContext();
    auto renderer = starter.takeRenderer();
    ASSERT_TRUE(gl && renderer);
    // Drawn on this thread, where the context now lives.
    ASSERT_TRUE(gl->bind(QSize(64, 48)));
    gl->context()->functions()->glClearColor(0, 0, 1, 1);
    gl->context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    const QImage image = gl->readBack();
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    renderer->release();
}

} // namespace
