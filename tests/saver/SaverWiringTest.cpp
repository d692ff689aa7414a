// The application's share of the saver: the delegate creates the controller right after the
// model, the main view follows it, and "Start Screen Saver Now" in the tray starts it.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StatusItem.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/view/DisplayView.h"
#include "saver/SaverManager.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orbo;

// Runs the real application delegate on a simulated platform with a manual clock and a settings
// file in a temporary directory. The first test checks that the delegate hands its saver the
// display and the main window, that the tray's "Start Screen Saver Now" item starts it, and that
// the main view's frame interval changes for the saver and returns after stop(). The second test
// checks that moving and resizing the window for the kiosk does not overwrite the window frame
// stored in settings.
TEST(SaverWiring, TheTrayStartsTheControllerThatTheMainViewFollows) {
    QTemporaryDir dir;
    // Data written by the application goes under the temporary directory.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    SettingsStore settings(dir.filePath("OrboDisplay.ini"));
    SimulatedPlatform platform;
    platform.addDevice(
        {.id = 7, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
    ManualClock clock;
    AppDelegate delegate;
    delegate.useEnvironment(&platform, &settings, &clock);
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();

    SaverManager* saver = delegate.saver();
    ASSERT_TRUE(saver);
    EXPECT_EQ(saver->display(), delegate.display());
    EXPECT_EQ(saver->mainWindow(), delegate.window());
    auto* view = qobject_cast<DisplayView*>(delegate.window()->centralWidget());
    ASSERT_TRUE(view);
    // Read before the start so the value can be compared once the saver stops.
    const int idleInterval = view->frameIntervalMs();

    QAction* startNow = nullptr;
    for (QAction* action : delegate.statusItem()->menu().actions())
        if (action->text() == QLatin1String("Start Screen Saver Now")) startNow = action;
    ASSERT_TRUE(startNow);
    startNow->trigger();
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(delegate.display()->screenSaverActive());
    // 1000 ms / 30 frames is 33.3 ms, rounded up to 34.
    EXPECT_EQ(view->frameIntervalMs(), 34) << "the main view draws at the saver's 30 frames a second";
    EXPECT_NE(view->frameIntervalMs(), idleInterval);
    saver->stop();
    EXPECT_EQ(view->frameIntervalMs(), idleInterval);
    // Deferred deletions run before the delegate and its environment go out of scope.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SaverWiring, TheKioskFrameIsNeverSavedAsTheWindowFrame) {
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    SettingsStore settings(dir.filePath("OrboDisplay.ini"));
    settings.setValue(keys::saverRequirePassword, true);
    SimulatedPlatform platform;
    ManualClock clock;
    AppDelegate delegate;
    delegate.useEnvironment(&platform, &settings, &clock);
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();
    MainWindow* window = delegate.window();
    window->setGeometry(100, 120, 900, 500);
    // Pumps events for 700 ms in 20 ms slices so that any delayed frame save has run before
    // settings are read.
    auto waitForSaves = [] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 700)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    waitForSaves();
    // The frame saved from the user's own geometry, 100, 120, 900 × 500.
    const QByteArray userFrame = settings.backing().value(QLatin1String(MainWindow::frameKey)).toByteArray();

    delegate.saver()->start();
    // 0.2 s on the manual clock is enough for the kiosk to be presented, as the assertion
    // requires.
    clock.advance(0.2);
    ASSERT_TRUE(delegate.saver()->presentation().kiosk);
    waitForSaves(); // the kiosk moved and resized the window
    EXPECT_EQ(settings.backing().value(QLatin1String(MainWindow::frameKey)).toByteArray(), userFrame);
    delegate.saver()->stop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
