// The application shell in-process (offscreen): launch order, the window and its frame,
// closing that only hides, the menus and the tray menu.
#include "app/AppDelegate.h"
#include "app/DisplayWindow.h"
#include "app/MainWindow.h"
#include "app/StatusItem.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "audio/sim/SimulatedRouting.h"
#include "render/view/DisplayView.h"
#include "saver/SaverManager.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace orbo;

namespace {

class AppShellTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<SettingsStore> settings;

    void SetUp() override {
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        settings = std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.conf"));
        platform.addDevice(
            {.id = 7, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
    }

    std::unique_ptr<AppDelegate> launch() {
        auto delegate = std::make_unique<AppDelegate>();
        delegate->useEnvironment(&platform, settings.get(), &clock);
        delegate->willFinishLaunching();
        delegate->didFinishLaunching();
        QApplication::processEvents();
        return delegate;
    }

    // Window state changes come back from the platform asynchronously; let them land.
    static void settle() {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    // Events handled for at least this long: past timers that would act within it.
    static void settleFor(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms)
            settle();
    }

    // A launched delegate whose own activation and its 0.1 s check are past.
    std::unique_ptr<AppDelegate> launchAndSettle() {
        auto delegate = launch();
        settleFor(300);
        return delegate;
    }

    static QAction* findAction(QWidget* menuOwner, const QString& text) {
        for (QAction* action : menuOwner->findChildren<QAction*>())
            if (action->text() == text) return action;
        return nullptr;
    }
};

TEST_F(AppShellTest, LaunchBuildsModelWindowAndTrayInOrder) {
    auto delegate = launch();
    ASSERT_TRUE(delegate->display());
    EXPECT_EQ(delegate->display()->deviceName(), "Orbo Stereo");
    MainWindow* window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Orbo Visualizer");
    // The picture is 1100 × 620; the menu bar comes on top of it.
    EXPECT_EQ(window->centralWidget()->size(), QSize(1100, 620));
    EXPECT_EQ(window->height(), 620 + window->menuBar()->height());
    EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(480, 270));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(DisplayWindow::main(), window);
    auto* view = qobject_cast<DisplayView*>(window->centralWidget());
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->secondary());
    ASSERT_TRUE(delegate->statusItem());
    EXPECT_EQ(delegate->statusItem()->tray().toolTip(), "Orbo Visualizer");
}

TEST_F(AppShellTest, MenusCarryTheirTitlesAndShortcuts) {
    auto delegate = launch();
    QMenuBar* bar = delegate->window()->menuBar();
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Orbo Visualizer", "View", "Window"}));

    struct Item {
        const char* title;
        QKeySequence key;
    };
    for (const Item& item :
         {Item{"About Orbo Visualizer", {}}, Item{"Hide Orbo Visualizer", QKeySequence(Qt::CTRL | Qt::Key_H)},
          Item{"Hide Others", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H)}, Item{"Show All", {}},
          Item{"Quit Orbo Visualizer", QKeySequence(Qt::CTRL | Qt::Key_Q)},
          Item{"Enter Full Screen", QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F)},
          Item{"Show Orbo Visualizer", QKeySequence(Qt::CTRL | Qt::Key_0)},
          Item{"Minimize", QKeySequence(Qt::CTRL | Qt::Key_M)}, Item{"Zoom", {}},
          Item{"Bring All to Front", {}}}) {
        QAction* action = findAction(bar, QString::fromUtf8(item.title));
        ASSERT_TRUE(action) << item.title;
        EXPECT_EQ(action->shortcut(), item.key) << item.title;
    }
    EXPECT_TRUE(findAction(bar, "Enter Full Screen")->shortcuts().contains(QKeySequence(Qt::Key_F11)));

    QStringList tray;
    for (QAction* a : delegate->statusItem()->menu().actions())
        tray << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(tray, (QStringList{"Show Orbo Visualizer", "Start Screen Saver Now", "-",
                                 "Send all sound through Orbo Stereo", "-", "Quit Orbo Visualizer"}));
}

TEST_F(AppShellTest, ClosingHidesAndTheTrayBringsTheWindowBackAtItsFrame) {
    auto delegate = launch();
    MainWindow* window = delegate->window();
    window->setGeometry(150, 120, 900, 500);
    settle();
    const QRect frame = window->geometry();

    window->showFullScreen();
    settle();
    ASSERT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->close()); // refused: the window only hides
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(delegate->display()->running()); // audio goes on

    findAction(&delegate->statusItem()->menu(), "Show Orbo Visualizer")->trigger();
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), frame);
}

// Full screen shows the picture alone: the menu bar hides, its shortcuts still work (the
// window holds them), and Escape comes back to the normal window with its bar.
TEST_F(AppShellTest, FullScreenHidesTheMenuBarAndEscapeLeavesIt) {
    auto delegate = launch();
    MainWindow* window = delegate->window();
    QWidget* bar = window->menuWidget();
    ASSERT_TRUE(bar);
    settle();
    EXPECT_TRUE(bar->isVisible());
    QAction* fullScreen = findAction(bar, "Enter Full Screen");
    EXPECT_TRUE(window->actions().contains(fullScreen));
    EXPECT_TRUE(window->actions().contains(findAction(bar, "Quit Orbo Visualizer")));

    fullScreen->trigger();
    settle();
    ASSERT_TRUE(window->isFullScreen());
    EXPECT_FALSE(bar->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    settle();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(bar->isVisible());

    // While the screen saver runs, Escape only wakes it: a window that was full screen stays so.
    fullScreen->trigger();
    findAction(&delegate->statusItem()->menu(), "Start Screen Saver Now")->trigger();
    settle();
    ASSERT_TRUE(delegate->saver()->active());
    ASSERT_TRUE(window->isFullScreen());
    QApplication::sendEvent(window, &escape);
    settle();
    EXPECT_TRUE(window->isFullScreen());
    delegate->saver()->stop();
    settle();
}

// Closing in full screen must not store the full-screen frame: after a kill or a logout the
// window comes back at its normal frame.
TEST_F(AppShellTest, ClosingInFullScreenKeepsTheNormalFrame) {
    {
        auto delegate = launch();
        MainWindow* window = delegate->window();
        window->setGeometry(150, 120, 900, 500);
        settle();
        window->saveFrame();
        window->showFullScreen();
        settle();
        ASSERT_TRUE(window->isFullScreen());
        window->close();
        settle();
        QThread::msleep(600); // past the delayed save of a move or resize
        settle();
    } // killed here: nothing more is saved
    auto delegate = launch();
    EXPECT_EQ(delegate->window()->geometry(), QRect(150, 120, 900, 500));
}

// Opening the tray's menu makes the application active; that must not bring back the hidden
// window (which would close the menu before "Quit" or "Start Screen Saver Now" could be used).
TEST_F(AppShellTest, ATrayMenuOpeningIsNoActivation) {
    auto delegate = launchAndSettle();
    MainWindow* window = delegate->window();
    window->close();
    settle();
    ASSERT_FALSE(window->isVisible());
    QMenu& menu = delegate->statusItem()->menu();
    menu.popup(QPoint(10, 10));
    settle();
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    delegate->applicationBecameActive();
    settleFor(400); // the window would come back 0.1 s later
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(menu.isVisible());
    menu.close();
    settle();
    delegate->applicationBecameActive(); // a real activation brings the window back
    QElapsedTimer waited;
    waited.start();
    while (!window->isVisible() && waited.elapsed() < 3000)
        settle();
    EXPECT_TRUE(window->isVisible());
}

// An activation and a launch asking for the tray handled together (the instance was busy): the
// request is the newer wish, so the activation's 0.1 s check does not bring the window back.
TEST_F(AppShellTest, ALaunchForTheTrayOutranksAnActivationJustBefore) {
    auto delegate = launchAndSettle();
    MainWindow* window = delegate->window();
    ASSERT_TRUE(window->isVisible());
    delegate->applicationBecameActive();
    LaunchRequest toTray;
    toTray.hidden = true;
    delegate->handleRequest(toTray);
    settleFor(400);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AppShellTest, TheFrameSurvivesARestartAndAFirstStartIsCentred) {
    {
        auto delegate = launch();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint offset = delegate->window()->frameGeometry().center() - screen.center();
        EXPECT_LE(offset.manhattanLength(), 4) << "centred up to rounding";
        delegate->window()->setGeometry(60, 70, 800, 450);
        QApplication::processEvents();
        delegate->window()->saveFrame();
        delegate->window()->hide();
    }
    auto delegate = launch();
    EXPECT_EQ(delegate->window()->geometry(), QRect(60, 70, 800, 450));
}

} // namespace

namespace {

TEST_F(AppShellTest, TheMainViewShowsTheModelsStatus) {
    auto delegate = launch();
    auto* view = qobject_cast<DisplayView*>(delegate->window()->centralWidget());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->status().isEmpty());
    platform.loseServer(-1); // the model reports it in its status
    QApplication::processEvents();
    ASSERT_FALSE(delegate->display()->status().isEmpty());
    EXPECT_EQ(view->status(), delegate->display()->status());
}

} // namespace

namespace {

// With the audio server's routing: the tray entry is ticked exactly while all sound goes
// through the loopback, and the advice for a silent input shows in the status line.
TEST_F(AppShellTest, TheTrayEntrySendsAllSoundAndTheAdviceShowsUnderThePicture) {
    platform.addDevice({3, "Orbo Stereo", {}, {2}});
    platform.addDevice({4, "Speakers", {}, {2}});
    platform.addDevice({5, "Monitor of Speakers", {2}, {}, 48000, 0, true, /*monitorOf=*/4});
    SimulatedRouting routing(platform);
    routing.setInitialDefault(4);
    routing.setPeak(5, 0.5f);
    auto delegate = std::make_unique<AppDelegate>();
    delegate->useEnvironment(&platform, settings.get(), &clock);
    delegate->useRouting(&routing);
    delegate->willFinishLaunching();
    delegate->didFinishLaunching();
    ASSERT_EQ(delegate->display()->deviceName(), "Orbo Stereo");

    QAction* sendAll = findAction(&delegate->statusItem()->menu(), "Send all sound through Orbo Stereo");
    ASSERT_TRUE(sendAll);
    EXPECT_TRUE(sendAll->isEnabled());
    EXPECT_FALSE(sendAll->isChecked());
    sendAll->trigger();
    EXPECT_TRUE(sendAll->isChecked());
    EXPECT_EQ(routing.currentDefault(), 3u);
    EXPECT_EQ(delegate->display()->outputName(), "Speakers");
    sendAll->trigger();
    EXPECT_FALSE(sendAll->isChecked());
    EXPECT_EQ(routing.currentDefault(), 4u);

    auto* view = qobject_cast<DisplayView*>(delegate->window()->centralWidget());
    clock.advance(10.5);
    EXPECT_EQ(view->status(), "No sound from Orbo Stereo for 10 seconds, but Speakers is playing (move the "
                              "mouse, then use the panel on the left).");
}

} // namespace
