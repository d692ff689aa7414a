// How the saver takes over the screens: native full screen with covers, the locked kiosk and
// its exact restore, grabs that are retried, covers that follow the screens, focus taken back,
// and the lock held by covers alone when there is no window for the kiosk.
#include "SaverFixture.h"
#include "saver/InputGrab.h"

using namespace orbo;

namespace {

// Checks how the saver takes over the screens in each mode. Without a password the window goes
// native full screen and other screens get covers at shielding level. With a password a frameless
// kiosk at the screen's size holds keyboard and pointer, retries refused grabs, follows screen
// changes and takes focus back, and stop() restores the window's flags, frame and level exactly.
// Without a window, covers alone hold the lock; with no screens the saver ends at once with a
// notice; on a Wayland session the session's lock replaces the kiosk. usePassword() turns the
// password on before launch() and coverRects() lists cover frames in covers() order, so
// comparisons check order too.
class SaverPresentationTest : public SaverFixture {
protected:
    void usePassword() { settings->setValue(keys::saverRequirePassword, true); }
    QList<QRect> coverRects() const {
        QList<QRect> rects;
        for (QWidget* cover : saver->covers())
            rects.append(cover->geometry());
        return rects;
    }
};

TEST_F(SaverPresentationTest, WithoutPasswordTheWindowGoesFullScreenAndOtherScreensAreCovered) {
    ws.screenList = {screenA, screenB};
    launch();
    startPresented();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->menuBar()->isHidden());
    EXPECT_FALSE(saver->presentation().kiosk);
    // Only screen B is covered; the window itself takes screen A.
    EXPECT_EQ(coverRects(), QList{screenB.geometry});
    EXPECT_EQ(ws.level(saver->covers().front()), WindowSystem::Level::Shielding);
    // One cover view is made, for the one cover.
    EXPECT_EQ(coverViewsMade, 1);
    EXPECT_FALSE(ws.keyboardHolder) << "native full screen grabs nothing";

    saver->stop();
    // settle() lets the delayed restore run before the window is checked.
    settle();
    EXPECT_TRUE(saver->covers().isEmpty());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(window->menuBar()->isHidden());
}

TEST_F(SaverPresentationTest, CoversFollowTheSettingAndTheModel) {
    struct Case {
        const char* name;
        bool allScreens, withModel;
        int covers;
    };
    // Covers appear only when the all-screens setting is on and a model exists.
    const Case cases[] = {
        {"covers", true, true, 1}, {"setting off", false, true, 0}, {"no model", true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws.screenList = {screenA, screenB};
        settings->setValue(keys::saverAllScreens, c.allScreens);
        launch(true, c.withModel);
        // The display is cleared as well, so the saver has no model at start.
        if (!c.withModel) saver->setDisplay(nullptr);
        startPresented();
        EXPECT_EQ(saver->covers().size(), c.covers);
        saver->stop();
    }
}

TEST_F(SaverPresentationTest, FullScreenOutsideTheSaverCoversTheOtherScreensToo) {
    ws.screenList = {screenA, screenB};
    launch();
    // Full screen entered by the window itself, with no saver running, still covers screen B, and
    // leaving it removes the cover.
    window->showFullScreen();
    settle();
    EXPECT_EQ(coverRects(), QList{screenB.geometry});
    window->showNormal();
    settle();
    EXPECT_TRUE(saver->covers().isEmpty());
}

TEST_F(SaverPresentationTest, KioskCoversItsScreenHoldsInputAndIsRestoredExactly) {
    usePassword();
    ws.screenList = {screenA, screenB};
    launch();
    // Captured before start() to compare with what the kiosk records and with what stop()
    // restores.
    const Qt::WindowFlags flagsBefore = window->windowFlags();
    saver->start();
    advance(0.2);
    ASSERT_TRUE(saver->presentation().kiosk);
    EXPECT_EQ(saver->presentation().kiosk->frame, windowFrame);
    EXPECT_EQ(saver->presentation().kiosk->style, flagsBefore);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The kiosk fills screen A by geometry rather than by native full screen.
    EXPECT_EQ(window->geometry(), screenA.geometry);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->menuBar()->isHidden());
    EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Shielding);
    EXPECT_EQ(ws.keyboardHolder, window.get());
    EXPECT_EQ(ws.pointerHolder, window.get());
    EXPECT_EQ(coverRects(), QList{screenB.geometry});
    // Two windows are kept above: the kiosk window first, then the cover on screen B.
    ASSERT_EQ(ws.keptAbove.size(), 2);
    EXPECT_EQ(ws.keptAbove[0], window.get());

    saver->stop();
    settle();
    EXPECT_FALSE(saver->presentation().kiosk);
    EXPECT_EQ(window->windowFlags(), flagsBefore);
    // The normal geometry after restore equals the frame the kiosk recorded.
    EXPECT_EQ(window->normalGeometry(), windowFrame);
    EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Normal);
    EXPECT_FALSE(window->menuBar()->isHidden());
    EXPECT_FALSE(ws.keyboardHolder);
    EXPECT_TRUE(ws.keptAbove.isEmpty());
    EXPECT_TRUE(saver->covers().isEmpty());
}

TEST_F(SaverPresentationTest, KioskFromFullScreenLeavesItFirstAndWaits) {
    usePassword();
    launch();
    window->showFullScreen();
    settle();
    saver->start();
    // At 0.2 s full screen is left but there is no kiosk yet; at 1.2 s there is still none; by 1.4
    // s it is there, so the kiosk waits for the full screen exit to finish.
    advance(0.2);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(saver->presentation().kiosk);
    advance(1.0);
    EXPECT_FALSE(saver->presentation().kiosk);
    advance(0.2);
    EXPECT_TRUE(saver->presentation().kiosk);
}

TEST_F(SaverPresentationTest, RefusedGrabsAreRetriedEvery100msUntilHeld) {
    usePassword();
    launch();
    // Five refused attempts at one every 100 ms keep the keyboard away for about half a second.
    ws.refuseKeyboard = 5; // another client holds the keyboard for half a second
    saver->start();
    advance(0.15);
    // The pointer grab is taken at once even while the keyboard is refused.
    EXPECT_FALSE(saver->grab().keyboardHeld());
    EXPECT_TRUE(saver->grab().pointerHeld());
    advance(0.25);
    EXPECT_FALSE(saver->grab().keyboardHeld());
    advance(0.4);
    EXPECT_TRUE(saver->grab().keyboardHeld());
    EXPECT_EQ(ws.keyboardHolder, window.get());
    // At least six attempts: the five refused and the one that held.
    EXPECT_GE(ws.keyboardAttempts, 6);

    ws.refuseKeyboard = 1'000'000; // never given up while locked
    saver->reclaimFocus();
    // Refused for 30 s, the saver stays active and keeps trying, about ten attempts a second
    // (allowing one either way).
    advance(30);
    EXPECT_TRUE(saver->active());
    const int attempts = ws.keyboardAttempts;
    advance(1);
    EXPECT_NEAR(ws.keyboardAttempts - attempts, 10, 1);
    saver->stop();
    const int afterStop = ws.keyboardAttempts;
    // After stop() no further attempts are made.
    advance(1);
    EXPECT_EQ(ws.keyboardAttempts, afterStop);
}

TEST_F(SaverPresentationTest, CoversFollowScreensThatAppearVanishOrMove) {
    usePassword();
    launch();
    startPresented();
    // With one screen the kiosk window covers it, so no cover is needed.
    EXPECT_TRUE(saver->covers().isEmpty());

    ws.setScreens({screenA, screenB});
    settle();
    EXPECT_EQ(coverRects(), QList{screenB.geometry});
    EXPECT_EQ(ws.keptAbove.size(), 2) << "the new cover is kept above too";

    const WindowSystem::Screen biggerA{QStringLiteral("A"), QRect(0, 0, 2560, 1440)};
    const WindowSystem::Screen movedB{QStringLiteral("B"), QRect(2560, 0, 1280, 1024)};
    // Both screens change: the kiosk window follows the larger screen A and the cover follows B to
    // its new place.
    ws.setScreens({biggerA, movedB});
    settle();
    EXPECT_EQ(window->geometry(), biggerA.geometry);
    EXPECT_EQ(coverRects(), QList{movedB.geometry});

    // Removing screen B removes its cover.
    ws.setScreens({biggerA});
    settle();
    EXPECT_TRUE(saver->covers().isEmpty());
}

TEST_F(SaverPresentationTest, FocusIsTakenBackAfterTheApplicationLosesIt) {
    usePassword();
    launch();
    startPresented();
    ws.releaseGrabs(); // as if something had taken them
    ws.setApplicationActive(false);
    // The keyboard is not back after 0.1 s but is after 0.2 s.
    advance(0.1);
    EXPECT_FALSE(ws.keyboardHolder);
    advance(0.1);
    EXPECT_EQ(ws.keyboardHolder, window.get());

    openQuestion(/*card=*/true);
    // Each reclaim with the card shown advances its focus tick by one.
    const qint64 focus = saver->card().focusTick();
    saver->reclaimFocus();
    EXPECT_EQ(saver->card().focusTick(), focus + 1) << "the card's field takes the keyboard again";
}

TEST_F(SaverPresentationTest, WithoutAWindowCoversHoldTheLockOnEveryScreen) {
    usePassword();
    ws.screenList = {screenA, screenB};
    // No window, so the lock rests on covers on both screens, the first cover holds the keyboard,
    // and no notice is given.
    launch(/*withWindow=*/false);
    startPresented();
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(saver->presentation().lockCovers);
    EXPECT_EQ(coverRects(), (QList{screenA.geometry, screenB.geometry}));
    ASSERT_TRUE(ws.keyboardHolder);
    EXPECT_EQ(ws.keyboardHolder, saver->covers().front());
    EXPECT_EQ(ws.keptAbove.size(), 2);
    EXPECT_TRUE(saver->notice().isEmpty());

    // With "cover all screens" off the lock still covers the main screen.
    saver->stop();
    // With all screens off, only screen A, the first in the list, is covered.
    saver->setCoverAllScreens(false);
    startPresented();
    EXPECT_EQ(coverRects(), QList{screenA.geometry});
    saver->stop();
    // stop() releases the grab held by the cover.
    EXPECT_FALSE(ws.keyboardHolder);
}

TEST_F(SaverPresentationTest, WithNoScreenAtAllTheSaverSaysSoAndDoesNotClaimALock) {
    struct Case {
        const char* name;
        bool withWindow;
    };
    // With an empty screen list, with or without a window, the saver ends at once, posts a notice,
    // restores the cursor and grabs nothing.
    for (const Case& c : {Case{"no window", false}, Case{"a window but no screen", true}}) {
        SCOPED_TRACE(c.name);
        usePassword();
        ws.screenList = {};
        launch(c.withWindow);
        startPresented();
        EXPECT_FALSE(saver->active());
        EXPECT_TRUE(saver->notice().contains(QStringLiteral("so the screen saver just ended")));
        EXPECT_EQ(ws.cursorDepth(), 0);
        EXPECT_FALSE(ws.keyboardHolder);
    }
}

TEST_F(SaverPresentationTest, WithoutPasswordAndWithoutWindowOnlyTheCursorIsHidden) {
    launch(/*withWindow=*/false);
    startPresented();
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(saver->covers().isEmpty());
    EXPECT_EQ(ws.cursorDepth(), 1);
    advance(1.0);
    // Past the grace, a key is delivered and ends the saver, since there is no password and
    // nothing was covered.
    EXPECT_EQ(saver->handle(key()), Verdict::deliver);
    EXPECT_FALSE(saver->active());
}

TEST_F(SaverPresentationTest, OnAWaylandSessionTheSessionHoldsTheLock) {
    usePassword();
    ws.sessionIsWayland = true;
    launch();
    // The note is set at launch(), before any start.
    EXPECT_EQ(
        saver->passwordNote(),
        QStringLiteral("On this Wayland session, the session's own lock screen asks for the password."));
    startPresented();
    EXPECT_EQ(ws.sessionLocks, 1);
    EXPECT_TRUE(saver->sessionHoldsLock());
    // The session was asked to lock once, so the saver builds no kiosk and grabs nothing, and the
    // window goes native full screen.
    EXPECT_FALSE(saver->presentation().kiosk.has_value())
        << "no lock of its own: its grabs would bind nothing here";
    EXPECT_FALSE(ws.keyboardHolder);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(saver->notice().isEmpty());
    EXPECT_TRUE(saver->authNote().endsWith(QLatin1String(": the screen is locked by the session")));
    // After the grace, the first input ends the picture and no card of the saver's own opens.
    advance(SaverManager::inputGrace);
    saver->handle(key());
    EXPECT_FALSE(saver->active()) << "the picture ends at the first input, the session asks for the password";
    EXPECT_FALSE(saver->authNote().contains(QLatin1String("password box opened"))) << "no card of its own";

    // The next lock request is refused with this reason, which the notice quotes, and the saver
    // then runs with no password.
    ws.sessionLockAnswer = {{false, QStringLiteral("logind: Permission denied; no session bus")}};
    startPresented();
    EXPECT_EQ(saver->notice(),
              QStringLiteral("Could not lock the session (logind: Permission denied; no session "
                             "bus); the screen saver runs without a password."));
    EXPECT_FALSE(saver->presentation().kiosk.has_value());
    advance(SaverManager::inputGrace);
    saver->handle(key());
    EXPECT_FALSE(saver->active());

    ws.sessionIsWayland = false;
    startPresented();
    EXPECT_TRUE(saver->passwordNote().isEmpty());
    EXPECT_TRUE(saver->presentation().kiosk.has_value()) << "on X11 the saver holds the lock itself";
    // The refused request still counted as a second session lock; the X11 run adds none and holds
    // the lock with its own kiosk.
    EXPECT_EQ(ws.sessionLocks, 2);
}

} // namespace
