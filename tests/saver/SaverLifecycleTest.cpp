// The saver's settings, idle check, start and stop, input verdicts and activity poll, on the
// fake window system with a manual clock.
#include "SaverFixture.h"

#include <QSignalSpy>

using namespace orbo;

namespace {

using SaverLifecycleTest = SaverFixture;

// Drives SaverManager against the fixture's fake window system `ws` and manual clock: settings are
// read at construction and written by every setter, the idle check polls the fake idle time, and
// start and stop take and give back the cursor, activities and full screen. Input is judged two
// ways, by handle() for single events and by the activity poll on a timer, both depending on time
// since start, pointer travel and the password setting. Each test puts values in `settings` and
// `ws` before launch(), moves time with advance() and reads state from the saver, the model and
// the fake. Case loops end with stop() so the next case begins stopped.
TEST_F(SaverLifecycleTest, SettingsAreReadOnceAndWrittenOnEveryAssignment) {
    struct Case {
        const char* name;
        // An empty optional means the key is never written, so the saver must fall back to its
        // default.
        std::optional<QVariant> idle, password, allScreens;
        qint64 wantIdle;
        bool wantPassword, wantAllScreens;
    };
    // The last row stores strings that do not parse, and expects the same defaults as absent keys:
    // 0 minutes, no password, all screens.
    const Case cases[] = {
        {"all absent", {}, {}, {}, 0, false, true},
        {"all stored", qint64(5), true, false, 5, true, false},
        {"all screens stored true", qint64(-3), false, true, -3, false, true},
        {"unreadable values read as absent", QStringLiteral("soon"), QStringLiteral("maybe"),
         QStringLiteral("x"), 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file named after it, so values from an earlier case cannot leak
        // into a later one.
        settings = std::make_unique<SettingsStore>(dir.filePath(QString::fromLatin1(c.name) + ".ini"));
        if (c.idle) settings->setValue(keys::saverIdleMinutes, *c.idle);
        if (c.password) settings->setValue(keys::saverRequirePassword, *c.password);
        if (c.allScreens) settings->setValue(keys::saverAllScreens, *c.allScreens);
        // Built after the values are written, so the assertions show what the constructor read.
        SaverManager s(*settings, clock, ws);
        EXPECT_EQ(s.idleMinutes(), c.wantIdle);
        EXPECT_EQ(s.requirePassword(), c.wantPassword);
        EXPECT_EQ(s.coverAllScreens(), c.wantAllScreens);
    }

    // Reuses the file of the last case, whose unreadable values start it from the defaults.
    SaverManager s(*settings, clock, ws);
    QSignalSpy idleSpy(&s, &SaverManager::idleMinutesChanged);
    QSignalSpy passwordSpy(&s, &SaverManager::requirePasswordChanged);
    s.setIdleMinutes(10);
    s.setIdleMinutes(10); // unchanged values notify too
    s.setRequirePassword(true);
    s.setCoverAllScreens(false);
    // Two notifications for two calls with the same value 10 show that the setter emits without
    // comparing.
    EXPECT_EQ(idleSpy.count(), 2);
    EXPECT_EQ(passwordSpy.count(), 1);
    // A second store on the same file sees only what reached the file, not anything held in memory
    // by the first store.
    SettingsStore reread(settings->fileName());
    EXPECT_EQ(reread.integer(keys::saverIdleMinutes), 10);
    EXPECT_TRUE(reread.boolean(keys::saverRequirePassword));
    // Checked separately because reading false alone could also come from a missing key.
    EXPECT_TRUE(reread.contains(keys::saverAllScreens));
    EXPECT_FALSE(reread.boolean(keys::saverAllScreens));
}

TEST_F(SaverLifecycleTest, ConstructionHoldsTheIdleWatchAndPointer) {
    // The pointer is placed before launch() so the saver must read it during construction.
    ws.pointer = {640, 360};
    launch();
    EXPECT_EQ(saver->lastPointer(), QPointF(640, 360));
    // Before any start only the idle watch activity is live.
    EXPECT_EQ(ws.liveActivities, QList{WindowSystem::ActivityKind::IdleWatch});
    EXPECT_FALSE(saver->active());
}

TEST_F(SaverLifecycleTest, IdleCheckStartsOnlyAfterTheChosenTime) {
    settings->setValue(keys::saverIdleMinutes, qint64(5));
    launch();
    // 299,900 ms is 100 ms short of the 5 minutes (300,000 ms) stored above, so 10 s of checks
    // must not start it.
    ws.idle = 299'900;
    advance(10);
    EXPECT_FALSE(saver->active());
    // The first check that sees 300 s starts the saver: the idle time is checked every 2 s.
    ws.idle = 300'000;
    // Time moves in 0.1 s steps for at most 5 s; with checks every 2 s the saver must start within
    // 2 s of the idle time reaching 300 s.
    const double seen = clock.now();
    while (!saver->active() && clock.now() - seen < 5)
        advance(0.1);
    EXPECT_TRUE(saver->active());
    EXPECT_LE(clock.now() - seen, 2.0 + 1e-6);
}

TEST_F(SaverLifecycleTest, IdleCheckNeverStartsWithoutATimeOrAnIdleCount) {
    struct Case {
        const char* name;
        qint64 minutes;
        std::optional<qint64> idleMs;
    };
    // Zero and negative minutes both mean never; a missing idle count must also never start the
    // saver, even with a huge idle time elsewhere.
    const Case cases[] = {
        {"never (0)", 0, 1'000'000'000},
        {"negative", -1, 1'000'000'000},
        {"idle time unknown", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(keys::saverIdleMinutes, c.minutes);
        // No window and no model, so start() is tested without either.
        launch(false, false);
        ws.idle = c.idleMs;
        advance(10);
        EXPECT_FALSE(saver->active());
        // A direct start() ignores the idle setting and the unknown idle time.
        saver->start(); // the menu item still starts it
        EXPECT_TRUE(saver->active());
        saver->stop();
    }
}

TEST_F(SaverLifecycleTest, StartTakesOverAndStopGivesEverythingBackOnce) {
    launch();
    QSignalSpy activeSpy(saver.get(), &SaverFace::activeChanged);
    saver->start();
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(model->screenSaverActive());
    EXPECT_TRUE(saver->presentation().cursorHidden);
    EXPECT_TRUE(saver->monitoring());
    EXPECT_TRUE(saver->polling());
    EXPECT_TRUE(ws.liveActivities.contains(WindowSystem::ActivityKind::Showing));
    // The presentation is delayed, so right after start() the window is not yet full screen.
    EXPECT_FALSE(window->isFullScreen()) << "the presentation waits 0.15 s";

    saver->start(); // a second start does nothing
    EXPECT_EQ(ws.cursorHides, 1);
    // Two activities in all: the idle watch from construction and the showing activity from the
    // first start; the second start adds none, hides the cursor no further and emits nothing.
    EXPECT_EQ(ws.activitiesBegun, 2);
    EXPECT_EQ(activeSpy.count(), 1);

    // 0.7 s is well past the 0.15 s delay.
    advance(0.7);
    EXPECT_TRUE(window->isFullScreen());
    // Paused on purpose, to show that stop() clears the pause.
    model->setPaused(true);
    saver->stop();
    saver->stop(); // a second stop does nothing
    EXPECT_FALSE(saver->active());
    EXPECT_FALSE(model->screenSaverActive());
    EXPECT_FALSE(model->paused());
    EXPECT_FALSE(saver->monitoring());
    EXPECT_FALSE(saver->polling());
    EXPECT_EQ(ws.cursorShows, 1);
    // A depth of 0 means every cursor hide has been matched by a show, even after two stop()
    // calls.
    EXPECT_EQ(ws.cursorDepth(), 0);
    EXPECT_EQ(ws.liveActivities, QList{WindowSystem::ActivityKind::IdleWatch});
    EXPECT_EQ(ws.hides, 1);
    settle();
    EXPECT_FALSE(window->isFullScreen());
    // After the restore the window ends up minimized rather than left in its normal frame.
    EXPECT_TRUE(window->isMinimized()) << "the application gets out of the way";

    // A second run: one monitor, one hide, one more show.
    saver->start();
    // A second run hides the cursor once more, to depth 1, and its stop brings the show count to
    // 2.
    EXPECT_EQ(ws.cursorDepth(), 1);
    saver->stop();
    EXPECT_EQ(ws.cursorShows, 2);
    EXPECT_EQ(ws.cursorDepth(), 0);
}

// stop() falls within the 0.15 s delay, so the pending presentation must not run later, and no
// covers are made.
TEST_F(SaverLifecycleTest, StopBeforeThePresentationCancelsIt) {
    launch();
    saver->start();
    saver->stop();
    advance(1.0);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(saver->covers().isEmpty());
}

TEST_F(SaverLifecycleTest, InputVerdicts) {
    struct Case {
        const char* name;
        bool password;
        double after; // seconds since the start
        SaverEvent event;
        QPointF pointerTo; // where the pointer is when the event is judged
        Verdict verdict;
        bool stillActive;
        bool cardOpens; // the input asked for an unlock
    };
    // The case names call the (1, 1) offset a jitter of 2 that is ignored and the (3, 0) offset a
    // move of 3 that counts.
    const QPointF at(100, 100), near(101, 101), far(103, 100);
    // The 1.0 s rows fall inside the grace after start: input leaves the saver running, is
    // delivered without a password and swallowed with one, and opens no card. The 2.0 s rows are
    // past it: without a password the saver ends, with one the event is swallowed and the unlock
    // card opens instead.
    const Case cases[] = {
        {"key in the grace, no password", false, 1.0, key(), at, Verdict::deliver, true, false},
        {"key in the grace, password", true, 1.0, key(), at, Verdict::swallow, true, false},
        {"jitter of 2, no password", false, 2.0, move(1, 1), near, Verdict::deliver, true, false},
        {"jitter of 2, password", true, 2.0, move(1, 1), near, Verdict::swallow, true, false},
        {"move of 3 ends it", false, 2.0, move(3, 0), far, Verdict::deliver, false, false},
        {"move of 3 asks to unlock", true, 2.0, move(3, 0), far, Verdict::swallow, true, true},
        {"key ends it and is delivered", false, 2.0, key(), at, Verdict::deliver, false, false},
        {"key asks to unlock", true, 2.0, key(), at, Verdict::swallow, true, true},
        {"click asks to unlock", true, 2.0, {SaverEvent::LeftMouseDown}, at, Verdict::swallow, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(keys::saverRequirePassword, c.password);
        ws.pointer = at;
        // A window but no model.
        launch(true, false);
        saver->start();
        advance(c.after);
        // The pointer moves after time passes and before the event is judged, so the travel is
        // measured from where it stood at start.
        ws.pointer = c.pointerTo;
        EXPECT_EQ(saver->handle(c.event), c.verdict);
        EXPECT_EQ(saver->active(), c.stillActive);
        EXPECT_EQ(saver->promptShown(), c.cardOpens);
        saver->stop();
    }
}

TEST_F(SaverLifecycleTest, WhileTheCardIsShownTypingPassesAndCommandsAreSwallowed) {
    settings->setValue(keys::saverRequirePassword, true);
    launch(true, false);
    saver->start();
    advance(2.0);
    // With the card up, plain keys and clicks are delivered for typing into it, but a command key
    // is swallowed, and the card and the saver both stay up.
    openQuestion(/*card=*/true);
    EXPECT_EQ(saver->handle(key()), Verdict::deliver);
    EXPECT_EQ(saver->handle({SaverEvent::LeftMouseDown}), Verdict::deliver);
    EXPECT_EQ(saver->handle(key(/*command=*/true)), Verdict::swallow);
    EXPECT_TRUE(saver->promptShown());
    EXPECT_TRUE(saver->active());
}

TEST_F(SaverLifecycleTest, ActivityPoll) {
    using Kinds = WindowSystem::InputKinds;
    // An empty `Kinds` means the fake reports no presses and no motion since the last look.
    const Kinds nothing, press{.presses = true}, motion{.motion = true};
    struct Case {
        const char* name;
        bool password;
        double idleSeconds;
        std::optional<Kinds> kinds; // none: the window system cannot tell kinds apart
        double travel;              // how far the pointer is from where the last judged move left it
        bool questionOpen, cardShown;
        bool stillActive;
        bool asksToUnlock; // opens the card, or keeps an open one alive
    };
    // An idle time of 5.0 s reads as no recent input, 0.2 s as input inside the last period;
    // whether that input counts then depends on its kind, on how far the pointer travelled, and on
    // whether the password card or the system box is already open.
    const Case cases[] = {
        {"idle user, no password", false, 5.0, press, 0, false, false, true, false},
        {"a key or click ends it", false, 0.2, press, 0, false, false, false, false},
        {"a key or click asks to unlock", true, 0.2, press, 0, false, false, true, true},
        {"the card is kept alive", true, 0.2, press, 0, true, true, true, true},
        {"the system box is left alone", true, 0.2, press, 0, true, false, true, false},
        {"a jitter not judged yet does not end it", false, 0.2, motion, 2.0, false, false, true, false},
        {"a jitter not judged yet asks nothing", true, 0.2, motion, 2.0, false, false, true, false},
        {"a move of 3 ends it", false, 0.2, motion, 3.0, false, false, false, false},
        {"a move of 3 asks to unlock", true, 0.2, motion, 3.0, false, false, true, true},
        {"input judged by the last tick", false, 0.2, nothing, 0, false, false, true, false},
        {"kinds unknown: any input counts", false, 0.2, std::nullopt, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(keys::saverRequirePassword, c.password);
        // False only for the last row, where the saver cannot tell kinds apart and must treat any
        // recent input as ending it.
        ws.tellsInputKinds = c.kinds.has_value();
        launch(true, false);
        // Zero idle during the first 2 s shows that the poll ignores input there.
        ws.idle = 0;
        const QPointF start = ws.pointer;
        saver->start();
        advance(1.9);
        EXPECT_TRUE(saver->active()) << "the poll ignores the first 2 s";
        // 1.9 s plus 0.2 s puts the clock past the poll's first 2 s.
        advance(0.2);
        if (c.questionOpen) openQuestion(c.cardShown);
        ws.inputKinds = c.kinds.value_or(Kinds{});
        ws.pointer = start + QPointF(c.travel, 0);
        // Seconds to milliseconds, for example 0.2 s to 200 ms.
        ws.idle = qint64(c.idleSeconds * 1000);
        // A rise in promptActivity across one period shows that the poll asked for an unlock or
        // kept an open card alive.
        const double activityBefore = saver->unlockFlow().promptActivity;
        advance(SaverManager::activityPollPeriod);
        EXPECT_EQ(saver->active(), c.stillActive);
        EXPECT_EQ(saver->unlockFlow().promptActivity > activityBefore, c.asksToUnlock);
        EXPECT_EQ(saver->promptShown(), c.asksToUnlock);
        saver->stop();
        // The pointer goes back to `start` so every case measures travel from the same place.
        ws.pointer = start;
    }
    // The last row leaves this false, so the fake's setting is put back to true.
    ws.tellsInputKinds = true;
}

TEST_F(SaverLifecycleTest, InputInThePollsGraceIsForgotten) {
    launch(true, false);
    // Presses are reported before start(), so they lie inside the poll's grace and must not end
    // the saver afterwards.
    ws.inputKinds = {.presses = true};
    saver->start();
    advance(SaverManager::activityPollGrace + 0.3);
    EXPECT_TRUE(saver->active()) << "input in the poll's grace is taken and forgotten";
}

} // namespace
