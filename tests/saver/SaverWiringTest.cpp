// The application's share of the saver: the delegate creates the controller right after the
// model, the main view follows it, and "Start Screen Saver Now" in the tray starts it.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StatusItem.h"
#include "app/store/SettingsStore.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/view/DisplayView.h"
#include "saver/SaverManager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orbo;

TEST(SaverWiring, TheTrayStartsTheControllerThatTheMainViewFollows) {
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    SettingsStore settings(dir.filePath("OrboDisplay.ini"));
    SimulatedPlatform platform;
    platform.addDevice({.id = 7, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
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
    const int idleInterval = view->frameIntervalMs();

    QAction* startNow = nullptr;
    for (QAction* action : delegate.statusItem()->menu().actions())
        if (action->text() == QLatin1String("Start Screen Saver Now")) startNow = action;
    ASSERT_TRUE(startNow);
    startNow->trigger();
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(delegate.display()->screenSaverActive());
    EXPECT_EQ(view->frameIntervalMs(), 34) << "the main view draws at the saver's 30 frames a second";
    EXPECT_NE(view->frameIntervalMs(), idleInterval);
    saver->stop();
    EXPECT_EQ(view->frameIntervalMs(), idleInterval);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
