// The unlock flow on the fake window system with a manual clock: the card and its timers, the
// password check's three answers, the system box with its retries and hold-offs, a box that
// cannot be shown (the screen stays locked), the attempt log and the lock guard's calls.
#include "UnlockFixture.h"

#include <QRegularExpression>

using namespace orbo;

namespace {

using UnlockFlowTest = UnlockFixture;

// The first key opens the card and starts the question; each submitted password is appended to
// `checked` and its answer waits in `pendingChecks` until `answerCheck` hands it back, so the test
// decides when the check finishes.
TEST_F(UnlockFlowTest, InputOpensTheCardAndTheRightPasswordEndsTheSaver) {
    lock();
    EXPECT_EQ(guardLocks, 1) << "the guard starts with the kiosk";
    // The fixture's window system counts cursor hides as a depth, so showing the pointer for the
    // card lowers it by one, and unlocking brings it back to zero.
    const int hidesBefore = ws.cursorDepth();
    // `focusTick` counts how often the card's field asked for the focus; comparing against the
    // value taken here isolates what this press causes.
    const qint64 focusBefore = saver->card().focusTick();
    press();
    EXPECT_TRUE(saver->promptShown());
    EXPECT_TRUE(saver->authenticating());
    EXPECT_TRUE(model->paused()) << "the picture holds still while a question is open";
    EXPECT_EQ(ws.cursorDepth(), hidesBefore - 1) << "the pointer shows for the card";
    // With `focusBefore` at 0, for example, the tick reads 2 after the press: one request from
    // reclaiming the focus and one from the card itself.
    EXPECT_EQ(saver->card().focusTick(), focusBefore + 2)
        << "reclaimFocus with the card shown, then the card's own";
    EXPECT_TRUE(saver->card().message().isEmpty());
    EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": password box opened")));

    // Input while the card is open only keeps it open.
    press();
    // The tick is still `focusBefore + 2`, so a second press on an open card asks for no focus.
    EXPECT_EQ(saver->card().focusTick(), focusBefore + 2);

    // The empty password never reaches the scripted verify lambda, which is why `checked` stays
    // empty.
    EXPECT_FALSE(submit("")) << "an empty password does nothing";
    EXPECT_TRUE(checked.empty());
    // The verify lambda has now stored the text in `checked` and kept the callback, so `verifying`
    // stays true until `answerCheck` runs.
    ASSERT_TRUE(submit("correct horse"));
    EXPECT_EQ(saver->card().message(), QStringLiteral("Checking..."));
    EXPECT_TRUE(saver->unlockFlow().verifying);
    // A refused second submit adds nothing to `checked`, which still holds the single first
    // password.
    EXPECT_FALSE(submit("again")) << "Return during a running check does nothing";
    ASSERT_EQ(checked, std::vector<std::string>{"correct horse"});

    // `answerCheck` takes the oldest pending callback, calls it with the result and settles the
    // event loop before the expectations below.
    answerCheck(auth::VerifyResult::ok());
    EXPECT_FALSE(saver->active());
    EXPECT_FALSE(saver->promptShown());
    EXPECT_FALSE(model->paused());
    EXPECT_EQ(ws.cursorDepth(), 0);
    // The count comes from the fixture's `unlocked` lambda in the lock guard; it must already be 1
    // right after the answer that ends the saver.
    EXPECT_EQ(guardUnlocks, 1) << "the guard is told before it can take over";
    EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": password accepted")));
}

// An expired password proves who is at the keyboard: the saver ends, and the settings panel's
// notice says that the password must be changed.
TEST_F(UnlockFlowTest, AnExpiredPasswordUnlocksAndSaysSo) {
    lock();
    press();
    submit("correct horse");
    // An accepted result with its `expired` flag set: it still unlocks, but it leaves the notice
    // and a longer log line.
    auth::VerifyResult expired = auth::VerifyResult::ok();
    expired.expired = true;
    answerCheck(expired);
    EXPECT_FALSE(saver->active());
    EXPECT_EQ(saver->notice(),
              QStringLiteral("Your password has expired: change it soon (for example with passwd)."));
    EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": password accepted; it has expired")));
}

TEST_F(UnlockFlowTest, WrongPasswordsKeepTheCardWithoutLimit) {
    lock();
    press();
    // Six wrong answers in a row; each must leave the card up, so no limit on attempts applies.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        const qint64 focus = saver->card().focusTick();
        ASSERT_TRUE(submit("guess"));
        answerCheck(auth::VerifyResult::wrong());
        EXPECT_TRUE(saver->active());
        EXPECT_TRUE(saver->promptShown());
        EXPECT_EQ(saver->card().message(), QStringLiteral("That password did not work."));
        // `wrongTick` counts field clears, so on the third attempt it reads 3.
        EXPECT_EQ(saver->card().wrongTick(), attempt) << "the card empties its field";
        EXPECT_EQ(saver->card().focusTick(), focus + 1) << "the field takes the focus again";
        EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": wrong password")));
    }
    // The log has seven entries by now ("password box opened" and six "wrong password"), and only
    // the last four are kept.
    EXPECT_EQ(logLines().size(), 4u) << "the log keeps its last four lines";
    EXPECT_EQ(guardUnlocks, 0);
}

TEST_F(UnlockFlowTest, TheLogHasTimedFixedWordsOnly) {
    lock();
    press();
    submit("hunter2");
    answerCheck(auth::VerifyResult::wrong());
    // Each line is a clock time followed by one of two fixed phrases; with nothing free-form
    // allowed, the typed password cannot appear.
    const QRegularExpression line(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: (password box opened|wrong password)$"));
    for (const QString& entry : logLines())
        EXPECT_TRUE(line.match(entry).hasMatch()) << entry.toStdString();
    EXPECT_FALSE(saver->authNote().contains(QLatin1String("hunter2")));
}

// `hidePrompt(true)` acts as Cancel: the card closes, and input starts a five-second hold-off
// before it may open again.
TEST_F(UnlockFlowTest, CancelHoldsOffTheCardForFiveSeconds) {
    lock();
    press();
    saver->hidePrompt(true);
    EXPECT_FALSE(saver->promptShown());
    EXPECT_FALSE(saver->authenticating());
    EXPECT_FALSE(model->paused()) << "the picture moves again";
    EXPECT_EQ(ws.cursorDepth(), 1) << "the pointer hides again";
    EXPECT_EQ(ws.keyboardHolder, window.get()) << "the kiosk holds the keyboard again";
    // At 4.9 s the hold-off still applies; after another 0.2 s, at 5.1 s, the next press opens the
    // card.
    advance(4.9);
    press();
    EXPECT_FALSE(saver->promptShown()) << "no card within 5 s of Cancel";
    advance(0.2);
    press();
    EXPECT_TRUE(saver->promptShown());
}

// The quiet clock restarts on activity: the move at 20 s makes 24 s later still shown, and 26 s
// without input closes the card.
TEST_F(UnlockFlowTest, TheCardClosesAfter25QuietSecondsButNotDuringACheck) {
    lock();
    press();
    advance(20);
    saver->handle(move(30, 0)); // typing or moving on the card counts as activity
    advance(24);
    EXPECT_TRUE(saver->promptShown());
    advance(2);
    EXPECT_FALSE(saver->promptShown()) << "more than 25 s without activity";
    // A card closed by time-out starts no hold-off, unlike Cancel, so the very next press reopens
    // it.
    press();
    EXPECT_TRUE(saver->promptShown()) << "a time-out holds nothing off";

    advance(12);
    // The check is submitted 12 s into the new card; 14 s later the card has been open 26 s, past
    // the quiet limit, yet it stays because the check is still running.
    submit("slow");
    advance(14);
    EXPECT_TRUE(saver->promptShown()) << "a running check keeps the card";
    answerCheck(auth::VerifyResult::wrong());
    advance(26);
    EXPECT_FALSE(saver->promptShown());
}

// A check given up by Cancel: its callback is still in `pendingChecks`, and calling it with an
// accepted result must leave the saver active.
TEST_F(UnlockFlowTest, AnAnswerForAClosedCardIsDropped) {
    lock();
    press();
    submit("late");
    saver->hidePrompt(true);
    EXPECT_FALSE(saver->unlockFlow().verifying) << "Cancel gives the check up";
    answerCheck(auth::VerifyResult::ok());
    EXPECT_TRUE(saver->active()) << "the card was closed: its late answer unlocks nothing";
}

// A PAM stack that hangs: the card that comes after a Cancel checks afresh at once, and the
// answer of the check given up on never lands on it, whatever it says.
TEST_F(UnlockFlowTest, AGivenUpCheckNeverAnswersForTheNextCard) {
    // Each kind of late answer runs in a fresh locked saver; the loop clears `checked` and
    // `pendingChecks` at the end so the next round counts from empty.
    for (const auth::VerifyResult& late :
         {auth::VerifyResult::wrong(), auth::VerifyResult::ok(), auth::VerifyResult::unavailable("hung")}) {
        SCOPED_TRACE(auth::describe(late));
        lock();
        press();
        submit("first");
        saver->hidePrompt(true);
        // 5.5 s passes the five-second Cancel hold-off, so the press opens a new card.
        advance(5.5);
        press();
        ASSERT_TRUE(saver->promptShown());
        ASSERT_TRUE(submit("second")) << "the new card checks at once";
        EXPECT_EQ(checked, (std::vector<std::string>{"first", "second"}));
        // `answerCheck` pops from the front, so this answers "first", not "second".
        answerCheck(late); // the first check answers at last
        EXPECT_TRUE(saver->active());
        EXPECT_TRUE(saver->unlockFlow().verifying) << "the second check still runs";
        EXPECT_EQ(saver->card().message(), QStringLiteral("Checking..."));
        EXPECT_EQ(saver->card().wrongTick(), 0);
        EXPECT_FALSE(saver->unlockFlow().backendUnavailable);
        answerCheck(auth::VerifyResult::ok());
        EXPECT_FALSE(saver->active()) << "the second check's own answer counts";
        checked.clear();
        pendingChecks.clear();
    }
}

// The check is given up at 15 s: still running at 14.9 s, gone at 15.1 s.
TEST_F(UnlockFlowTest, ACheckWithNoAnswerIn15SecondsIsGivenUp) {
    lock();
    press();
    submit("stuck");
    advance(14.9);
    EXPECT_TRUE(saver->unlockFlow().verifying);
    const qint64 focus = saver->card().focusTick();
    advance(0.2);
    EXPECT_FALSE(saver->unlockFlow().verifying);
    EXPECT_TRUE(saver->promptShown()) << "the card stays for the next attempt";
    EXPECT_EQ(saver->card().message(),
              QStringLiteral("Could not check the password: no answer in 15 s. Try again."));
    EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": the password check gave no answer in 15 s")));
    // Giving up moves the focus back to the field once, but it does not count as a wrong password.
    EXPECT_EQ(saver->card().focusTick(), focus + 1);
    EXPECT_EQ(saver->card().wrongTick(), 0) << "no answer is not a wrong password";

    // `pendingChecks` now holds the stuck callback first and this one second, so the first
    // `answerCheck` below answers "stuck".
    ASSERT_TRUE(submit("again"));
    answerCheck(auth::VerifyResult::ok()); // the stuck check answers late: it was "stuck", not this one
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(saver->unlockFlow().verifying);
    answerCheck(auth::VerifyResult::ok());
    EXPECT_FALSE(saver->active());
}

// With `refuseChecks` set, the verify lambda returns false and stores nothing, like a backend that
// will not start another check.
TEST_F(UnlockFlowTest, NoCheckStartsWhileTooManyAreStuck) {
    lock();
    press();
    refuseChecks = true;
    EXPECT_TRUE(submit("typed")) << "the password is taken and wiped all the same";
    EXPECT_FALSE(saver->unlockFlow().verifying);
    EXPECT_TRUE(
        saver->card().message().startsWith(QLatin1String("Could not check the password: earlier checks")));
    // 20 s is past the 15 s limit, so a timer that had been started would have logged by now.
    advance(20);
    EXPECT_FALSE(lastLogLine().contains(QLatin1String("no answer in 15 s")))
        << "no timer for a check that never ran";
    refuseChecks = false;
    ASSERT_TRUE(submit("typed"));
    EXPECT_TRUE(saver->unlockFlow().verifying);
}

// An "unavailable" answer switches the run to the system box: one box is made through
// `newSystemBox`, and its `evaluate` receives the reason string checked below.
TEST_F(UnlockFlowTest, UncheckablePasswordTurnsToTheSystemBoxForTheRestOfTheRun) {
    lock();
    press();
    submit("whatever");
    answerCheck(auth::VerifyResult::unavailable("Module is unknown"));
    EXPECT_FALSE(saver->promptShown());
    EXPECT_TRUE(saver->unlockFlow().backendUnavailable);
    EXPECT_TRUE(lastLogLine().endsWith(
        QLatin1String(": cannot check the password here (Module is unknown); using the system box")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(lastBox()->reason, QStringLiteral("end the Orbo Visualizer screen saver"));
    EXPECT_TRUE(saver->unlockFlow().systemBoxUp);
    EXPECT_TRUE(saver->authenticating());
    EXPECT_TRUE(model->paused());
    EXPECT_TRUE(ws.boxWatched);
    EXPECT_EQ(ws.keyboardHolder, window.get()) << "the box gets its keys through the saver's grab";
    EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Shielding);

    // The refusal comes with no time advanced, so the log says "after 0.0 s" along with the
    // error's code.
    answerBox(false, userCancel);
    EXPECT_TRUE(
        lastLogLine().contains(QLatin1String(": password box Cancelled by the user (code -2) after 0.0 s")));
    EXPECT_FALSE(ws.boxWatched);
    EXPECT_EQ(ws.keyboardHolder, window.get());
    EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Shielding);
    // 1.1 s is past the one-second gap after a refusal, so the next press asks a second box
    // instead of showing the card.
    advance(1.1);
    press();
    EXPECT_FALSE(saver->promptShown()) << "the card is not offered again in this run";
    ASSERT_EQ(boxes.size(), 2u);
    answerBox(true);
    EXPECT_FALSE(saver->active());
    EXPECT_TRUE(lastLogLine().endsWith(QLatin1String(": password box accepted after 0.0 s")))
        << lastLogLine().toStdString();
}

TEST_F(UnlockFlowTest, SystemBoxAnswersAndRetries) {
    // `took` is how long each box stays open before it is refused; `wantBoxes` is the total number
    // asked for, including re-askings.
    struct Case {
        const char* name;
        std::optional<auth::SystemAuthError> error;
        double took;
        int wantBoxes; // boxes asked for in all, the first included
        QString wantLog;
    };
    const Case cases[] = {
        {"user cancel is never retried", userCancel, 0.5, 1,
         QStringLiteral("password box Cancelled by the user (code -2) after 0.5 s")},
        {"a slow refusal is not retried", failed, 4.26, 1,
         QStringLiteral("password box Authentication failed (code -1) after 4.3 s")},
        {"quick closes by the system: five re-askings", failed, 0.5, 6,
         QStringLiteral("password box Authentication failed (code -1) after 0.5 s")},
        {"quick close without an error", std::nullopt, 0.5, 6,
         QStringLiteral("password box failed after 0.5 s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box list and the saver are reset for each case, and the saver is stopped at its end,
        // so each case counts boxes from zero.
        boxes.clear();
        lock();
        press();
        submit("x");
        answerCheck(auth::VerifyResult::unavailable("no stack"));
        // The cap of eight askings keeps the loop finite; for the quick cases it ends after six
        // boxes (the first plus five re-askings), when `systemBoxUp` stays false.
        for (int asked = 1; asked <= 8 && saver->unlockFlow().systemBoxUp; ++asked) {
            advance(c.took);
            answerBox(false, c.error);
            // A positive `retries` means a re-ask is pending: the notice names the error, or "no
            // reason given" if there is none, and no box is up until `reaskDelay` has passed.
            if (saver->unlockFlow().retries > 0) {
                EXPECT_EQ(saver->notice(),
                          QStringLiteral("The password box was closed by the system (%1); asking again.")
                              .arg(c.error ? c.error->description : QStringLiteral("no reason given")));
                EXPECT_FALSE(saver->unlockFlow().systemBoxUp);
                advance(SaverManager::reaskDelay);
            }
        }
        EXPECT_EQ(int(boxes.size()), c.wantBoxes);
        EXPECT_TRUE(lastLogLine().endsWith(c.wantLog)) << lastLogLine().toStdString();
        EXPECT_TRUE(saver->active()) << "a refusal never unlocks";
        EXPECT_FALSE(saver->unlockFlow().systemBoxUp);
        EXPECT_EQ(saver->unlockFlow().retries, 0);
        EXPECT_EQ(ws.keyboardHolder, window.get()) << "locked again";
        // 0.5 s after the final refusal a press asks nothing; at 1.1 s the press asks one new box.
        const int before = int(boxes.size());
        advance(0.5);
        press();
        EXPECT_EQ(int(boxes.size()), before) << "nothing within a second of the refusal";
        advance(0.6);
        press();
        EXPECT_EQ(int(boxes.size()), before + 1) << "the next input asks again";
        saver->stop();
    }
}

// The stale limit is 20 s: a click at 20 s keeps the box, and a click at 20.5 s replaces it.
TEST_F(UnlockFlowTest, AStaleBoxIsReplacedAtTheNextInput) {
    lock();
    press();
    submit("x");
    answerCheck(auth::VerifyResult::unavailable("no stack"));
    QPointer<ScriptedBox> first = lastBox();
    // Keys are the box's while it is on screen; a click on the saver reaches the flow.
    const SaverEvent click{SaverEvent::LeftMouseDown};
    advance(20);
    saver->handle(click);
    EXPECT_EQ(boxes.size(), 1u) << "20 s is not stale yet";
    advance(0.5);
    // A key press while the box is up makes no new box, so only the click below triggers the
    // replacement.
    press();
    EXPECT_EQ(boxes.size(), 1u) << "a key goes to the box";
    saver->handle(click);
    ASSERT_EQ(boxes.size(), 2u);
    // The old box may already be deleted, which empties the `QPointer`; otherwise it must have
    // been invalidated.
    EXPECT_TRUE(!first || first->invalidated) << "the stale box is withdrawn";
    EXPECT_TRUE(saver->unlockFlow().systemBoxUp);
    // A non-empty `reply` shows that `evaluate` was called on the new box.
    EXPECT_TRUE(lastBox()->reply);
}

// The box that cannot be shown: no system bus or polkit (canEvaluate fails), no agent in the
// session, or polkit gone by the time it is asked. None of them may unlock.
TEST_F(UnlockFlowTest, ABoxThatCannotBeShownKeepsTheScreenLocked) {
    // `refuseAtOnce` cases fail in `canEvaluate`; the others are refused through the box's answer
    // with `error`.
    struct Case {
        const char* name;
        bool refuseAtOnce; // canEvaluate says no, else the answer says so
        auth::SystemAuthError error;
    };
    const Case cases[] = {
        {"no polkit on the bus", true, noPolkit},
        {"no authentication agent", false, noAgent},
        {"polkit went away", false, noPolkit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        boxCannot.reset();
        lock();
        press();
        // `boxCannot` is set after the card opens but before submitting, so the box made on
        // "unavailable" copies it and cannot be shown.
        if (c.refuseAtOnce) boxCannot = c.error;
        submit("x");
        answerCheck(auth::VerifyResult::unavailable("no stack"));
        if (!c.refuseAtOnce) answerBox(false, c.error);
        const QString notice = QStringLiteral("Could not ask for a password (%1); the screen stays locked.")
                                   .arg(c.error.description);
        EXPECT_TRUE(saver->active()) << "the lock holds";
        EXPECT_EQ(saver->notice(), notice);
        EXPECT_FALSE(saver->unlockFlow().backendUnavailable) << "the card is offered again";
        EXPECT_FALSE(saver->authenticating());
        EXPECT_FALSE(model->paused());
        EXPECT_EQ(ws.keyboardHolder, window.get());
        EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Shielding);
        // Depth 1 means the pointer is hidden again, as in a locked saver with no card.
        EXPECT_EQ(ws.cursorDepth(), 1);

        press();
        ASSERT_TRUE(saver->promptShown()) << "the next input opens the card";
        EXPECT_EQ(saver->card().notice(), notice) << "the card shows why";
        // Later boxes may be shown again; the correct password then unlocks through the ordinary
        // check.
        boxCannot.reset();
        submit("right");
        answerCheck(auth::VerifyResult::ok()); // the fault passed: the owner gets in
        EXPECT_FALSE(saver->active());
        EXPECT_EQ(saver->notice(), notice) << "the panel keeps the last problem";
        EXPECT_TRUE(saver->card().notice().isEmpty()) << "but the next run's card does not show it";
    }
}

// The password cannot be checked and no box can ever be shown; each round must fall back to a
// locked screen and ask exactly one box.
TEST_F(UnlockFlowTest, BothWaysBrokenNeverUnlockAndNeverSpin) {
    lock();
    boxCannot = noPolkit;
    for (int round = 0; round < 3; ++round) {
        press();
        ASSERT_TRUE(saver->promptShown());
        submit("x");
        answerCheck(auth::VerifyResult::unavailable("no stack"));
        EXPECT_TRUE(saver->active());
        EXPECT_FALSE(saver->promptShown());
        // Three seconds between rounds gives any hidden retry time to run; `boxes.size()` would
        // expose it.
        advance(3);
    }
    EXPECT_EQ(boxes.size(), 3u) << "one box asked per attempt, none in between";
}

// The box asked in the first run answers only after a stop and a new start.
TEST_F(UnlockFlowTest, ALateBoxAnswerAfterStopOnlyWritesTheLog) {
    lock();
    press();
    submit("x");
    answerCheck(auth::VerifyResult::unavailable("no stack"));
    QPointer<ScriptedBox> open = lastBox();
    saver->stop();
    saver->start();
    // The new run is presented in its kiosk and past the input grace, so it is fully locked before
    // the old answer arrives.
    advance(0.7 + SaverManager::inputGrace);
    ASSERT_TRUE(saver->presentation().kiosk);
    ASSERT_TRUE(open);
    open->answer(true);
    settle();
    EXPECT_TRUE(saver->active()) << "an old box's yes does not end a new run";
    EXPECT_TRUE(lastLogLine().contains(QLatin1String("password box accepted")));
}

// Both holders are cleared without any event; within `refusalGap` the saver has taken the keyboard
// and pointer again.
TEST_F(UnlockFlowTest, AGrabLostSilentlyIsTakenAgainWithinASecond) {
    lock();
    ASSERT_EQ(ws.keyboardHolder, window.get());
    ws.keyboardHolder = ws.pointerHolder = nullptr; // the X server let go without telling us
    advance(SaverManager::refusalGap);
    EXPECT_EQ(ws.keyboardHolder, window.get());
    EXPECT_EQ(ws.pointerHolder, window.get());
}

// The wait is timed from the first report: at 0.1 + 0.06 = 0.16 s the grab must be back, even
// though only 0.06 s have passed since the second report.
TEST_F(UnlockFlowTest, ASecondReportOfOneFocusLossDoesNotDelayTheReclaim) {
    lock();
    press();
    ws.releaseGrabs(); // as if another client had the focus and the grab had gone with it
    const qint64 focus = saver->card().focusTick();
    ws.setApplicationActive(false); // the X server's word
    advance(0.1);
    ws.setApplicationActive(false); // Qt's, a little later
    advance(0.06);
    EXPECT_EQ(ws.keyboardHolder, window.get()) << "0.15 s after the first report";
    EXPECT_EQ(saver->card().focusTick(), focus + 1) << "and the card's field asks for the focus";
}

// The lock guard is told about each lock and told once about its end, however many times `stop` is
// called.
TEST_F(UnlockFlowTest, TheGuardHearsOfEveryLockAndItsEnd) {
    lock();
    EXPECT_EQ(guardLocks, 1);
    EXPECT_TRUE(saver->guardHoldsLock());
    saver->stop();
    EXPECT_EQ(guardUnlocks, 1);
    saver->stop();
    EXPECT_EQ(guardUnlocks, 1) << "told once";
    startPresented();
    EXPECT_EQ(guardLocks, 2);
    // Destroying the controller while it is locked makes no `unlocked` call, so the count stays at
    // 1.
    saver.reset(); // a controller that goes away while locked leaves the guard to take over
    EXPECT_EQ(guardUnlocks, 1);
}

} // namespace
