// The unlock card over the main view (off-screen widgets, manual clock): where it rests and how
// it moves, what typing does to the masked field, Return, Cancel, the message lines, and the
// focus requests.
#include "UnlockFixture.h"
#include "saver/PasswordField.h"
#include "saver/UnlockPromptHost.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orbo;

namespace {

// Adds to UnlockFixture a handle on the prompt card laid over the main window's central widget.
// Every test calls lockWithCard first: card() and field() return null until then, and again
// whenever the prompt is hidden.
class UnlockPromptTest : public UnlockFixture {
protected:
    // The main window's central widget, which is the card's parent. expectedHome measures against
    // its size.
    QWidget* view = nullptr;
    // Returned by attachUnlockPrompt. It stays set across reopen while the card it hands out
    // changes, so tests always read the card through card() instead of keeping a pointer.
    UnlockPromptHost* host = nullptr;

    // The order matters: lock first, then find the central widget, then attach the prompt to it.
    // press() then opens the first card, and settle() lets it lay itself out before a test reads
    // its position or size.
    void lockWithCard() {
        lock();
        // Assumes the fixture's window is a QMainWindow; the static_cast does not check this.
        view = static_cast<QMainWindow*>(window.get())->centralWidget();
        host = attachUnlockPrompt(*saver, *view, *settings, clock);
        press();
        settle();
    }

    // Null-safe on both steps. After saver->hidePrompt the host has no card and this returns null,
    // which TheCardComesAndGoesWithThePrompt checks.
    UnlockPrompt* card() const { return host ? host->card() : nullptr; }
    PasswordField* field() const { return card() ? card()->field() : nullptr; }

    // The home spot is centred across the view, with the card's bottom 90 px above the view's
    // bottom. For an 800x600 view and a 300x120 card this is ((800-300)/2, 600-90-120) = (250,
    // 390). It reads the card's current size, so a card made taller by a notice still expects the
    // same 90 px gap. It needs a card to be shown.
    QPoint expectedHome() const {
        const QSize size = card()->size();
        return {(view->width() - size.width()) / 2, view->height() - 90 - size.height()};
    }

    // A drag on the card's label area (not the field or a button), by (dx, dy) in steps.
    void drag(QPoint by) {
        // Six px above the card's bottom, centred horizontally: the label area, away from the
        // field and the buttons, so the press starts a drag rather than a click.
        const QPoint at(card()->width() / 2, card()->height() - 6); // "Drag this box to move it"
        // Every move keeps the local position at `at` and advances only the global position from
        // this start, so the travel is measured in screen coordinates even though the card moves
        // under the pointer.
        const QPointF start = card()->mapToGlobal(QPointF(at));     // the card moves under the pointer
        QMouseEvent pressed(QEvent::MouseButtonPress, QPointF(at), start, Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(card(), &pressed);
        // The drag goes in four steps along the line. For by = (200, -60) the moves pass (50,
        // -15), (100, -30), (150, -45) and (200, -60) from the start.
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            // During a move no button changes state, but the left button is reported as held.
            QMouseEvent moved(QEvent::MouseMove, QPointF(at), start + QPointF(by * i / steps), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(card(), &moved);
        }
        // The release lands exactly at start + by, so the card's final offset is the whole drag
        // even where the intermediate steps were rounded.
        QMouseEvent released(QEvent::MouseButtonRelease, QPointF(at), start + QPointF(by), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(card(), &released);
    }

    // Types text as a keyboard would, one character per key event (QTest knows only ASCII).
    static void type(QWidget* target, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A high surrogate and its partner form one character, so they are sent together as
            // one event. Advancing i by n - 1 lets the loop's ++i skip the low half: the key
            // emoji, two UTF-16 units, becomes a single key press.
            const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, n);
            i += n - 1;
            // Key_unknown carrying only text, so the field has to take what it types from the
            // event text, not from the key code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(target, &release);
        }
    }

    // Closes the current card and opens a new one. A new card reads the stored offsets again,
    // which the placement tests rely on.
    void reopen() {
        saver->hidePrompt(false);
        settle();
        // Runs pending deleteLater calls now, so the old card is destroyed before press() builds
        // the next one and cannot be mistaken for it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        press();
        settle();
    }
};

TEST_F(UnlockPromptTest, TheCardComesAndGoesWithThePrompt) {
    lockWithCard();
    ASSERT_TRUE(card());
    EXPECT_TRUE(card()->isVisible());
    EXPECT_EQ(card()->parentWidget(), view);
    EXPECT_EQ(card()->pos(), expectedHome()) << "centred, its bottom 90 px above the view's";
    EXPECT_EQ(field()->size(), QSize(260, 26));
    EXPECT_EQ(field()->length(), 0);

    // A QPointer becomes null when the card is deleted, which lets the test tell "hidden" apart
    // from "destroyed".
    QPointer<UnlockPrompt> first = card();
    saver->hidePrompt(false);
    EXPECT_FALSE(card());
    // A card that is already gone also counts as hidden.
    EXPECT_TRUE(!first || first->isHidden()) << "hidden at once";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "and gone at the next turn";
    press();
    ASSERT_TRUE(card());
    EXPECT_NE(card(), first.data()) << "every card is new";
}

TEST_F(UnlockPromptTest, StoredOffsetsPlaceTheCard) {
    struct Case {
        const char* name;
        QVariant x, y;
        QPoint want; // from home
    };
    // Stored values are read as numbers. The third case stores strings that do not parse as
    // numbers, and both offsets then fall back to 0, which leaves the card at home.
    const Case cases[] = {
        {"moved right and up", 30.0, -40.0, {30, -40}},
        {"off the screen stays there", -5000.0, 0.0, {-5000, 0}},
        {"unreadable reads as zero", QStringLiteral("nan"), QStringLiteral("left"), {0, 0}},
    };
    // Locks once. Each case then reopens, so the card is rebuilt from that case's settings.
    lockWithCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(keys::unlockOffsetX, c.x);
        settings->setValue(keys::unlockOffsetY, c.y);
        reopen();
        ASSERT_TRUE(card());
        // An offset is always added to the home spot computed for the card's current size, with no
        // clamping to the view: -5000 stays -5000.
        EXPECT_EQ(card()->pos(), expectedHome() + c.want);
    }
}

TEST_F(UnlockPromptTest, ADragOfTenPixelsOrMoreMovesTheCardForGood) {
    lockWithCard();
    const QPoint home = card()->pos();
    // (5, 3) is under the 10 px threshold in both directions, so the card stays put and no offset
    // is written to the settings.
    drag({5, 3});
    EXPECT_EQ(card()->pos(), home) << "a 5 px drag does not move it";
    EXPECT_FALSE(settings->contains(keys::unlockOffsetX));

    drag({200, -60});
    EXPECT_EQ(card()->pos(), home + QPoint(200, -60));
    EXPECT_DOUBLE_EQ(settings->real(keys::unlockOffsetX), 200);
    EXPECT_DOUBLE_EQ(settings->real(keys::unlockOffsetY), -60);
    // Offsets accumulate: 200 + (-50) = 150 for x, while y keeps -60 because this drag has no
    // vertical part.
    drag({-50, 0});
    EXPECT_DOUBLE_EQ(settings->real(keys::unlockOffsetX), 150) << "drags add up";

    reopen();
    EXPECT_EQ(card()->pos(), home + QPoint(150, -60)) << "the next card opens there";
    // A second store opened on the same file shows that the offsets were written to disk, not only
    // held in memory.
    SettingsStore reread(settings->fileName());
    EXPECT_DOUBLE_EQ(reread.real(keys::unlockOffsetX), 150) << "and so does the next run";
}

// Keys as the X keyboard layer sends them (keysym and text): dead keys and the Compose key make
// the characters of the locale's compose sequences, with no input method involved.
TEST_F(UnlockPromptTest, DeadKeysAndComposeSequencesTypeWhatTheyMake) {
    struct Key {
        quint32 keysym; // 0: none, as synthetic keys have
        const char* text;
    };
    // Dead keys, Compose and Backspace send a keysym and no text, so the field must act on the
    // keysym alone.
    const Key deadAcute{0xfe51, ""}, deadDiaeresis{0xfe57, ""}, compose{0xff20, ""}, backspace{0xff08, ""};
    const Key a{'a', "a"}, b{'b', "b"}, e{'e', "e"}, q{'q', "q"}, u{'u', "u"}, x{'x', "x"};
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string typed;
    };
    // Each expected result is the UTF-8 that the field submits, compared byte for byte with what
    // the fixture records in `checked`.
    const Case cases[] = {
        {"dead acute, e", {deadAcute, e}, "\xc3\xa9"},
        {"dead diaeresis, u", {deadDiaeresis, u}, "\xc3\xbc"},
        {"dead acute twice", {deadAcute, deadAcute}, "\xc2\xb4"},
        {"Compose a e", {compose, a, e}, "\xc3\xa6"},
        {"a broken sequence swallows the key that broke it", {deadAcute, q, x}, "x"},
        {"Backspace drops a pending accent, not a letter", {a, deadAcute, backspace, b}, "ab"},
        {"a key without a keysym types its text", {{0, "'"}, {0, "e"}}, "'e"},
        {"a Cyrillic letter", {{0x6cf, "\xd0\xbf"}}, "\xd0\xbf"},
    };
    lockWithCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Key& key : c.keys) {
            // Only Backspace gets a Qt key code. Every other key arrives as Key_unknown, so the
            // field has to rely on the keysym and the text.
            const int qtKey = key.keysym == 0xff08 ? Qt::Key_Backspace : Qt::Key_unknown;
            // The arguments are: native scan code 0, native virtual key = the keysym, native
            // modifiers 0, then the text.
            QKeyEvent pressed(QEvent::KeyPress, qtKey, Qt::NoModifier, 0, key.keysym, 0,
                              QString::fromUtf8(key.text));
            QApplication::sendEvent(field(), &pressed);
        }
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_FALSE(checked.empty());
        EXPECT_EQ(checked.back(), c.typed);
        // A wrong answer ends the check, which empties the field and allows the next case's Return
        // to submit again. A Return given while a check is running does nothing.
        answerCheck(auth::VerifyResult::wrong());
    }
}

TEST_F(UnlockPromptTest, TypingShowsOnlyTheMaskAndReturnSubmitsExactlyWhatWasTyped) {
    lockWithCard();
    // Ten characters: p, ä, s, s, space, w, ö, r, d and the key emoji. That is eleven UTF-16
    // units, because the emoji needs two.
    const QString typed = QStringLiteral("p\u00e4ss w\u00f6rd\U0001F511");
    type(field(), typed);
    // length() counts characters, not bytes or UTF-16 units.
    EXPECT_EQ(field()->length(), 10);
    QTest::keyClick(field(), Qt::Key_Backspace);
    // The first Backspace removes the emoji and the second removes 'd'. Typing "d!" then gives
    // "päss wörd!", which is 10 characters again, and Ctrl+A adds nothing to it.
    QTest::keyClick(field(), Qt::Key_Backspace); // one whole character each, however many bytes
    QTest::keyClicks(field(), QStringLiteral("d!"));
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier); // not text
    EXPECT_EQ(field()->length(), 10);

    // Nothing of it is readable from the widgets.
    const QWidget* asWidget = field();
    // The field answers no input method query for surrounding text and has input methods turned
    // off, so a query cannot read back the password.
    EXPECT_FALSE(asWidget->inputMethodQuery(Qt::ImSurroundingText).isValid());
    EXPECT_FALSE(field()->testAttribute(Qt::WA_InputMethodEnabled));
    for (const QLabel* label : card()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1String("ss w")));
    // Only checks that rendering the card works; the image itself is not searched for the text.
    const QImage shot = card()->grab().toImage();
    EXPECT_FALSE(shot.isNull());

    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0], std::string("p\xc3\xa4ss w\xc3\xb6rd!"));
    // The submit takes the text out of the field before the check starts, so the field reads 0
    // while the message says Checking.
    EXPECT_EQ(field()->length(), 0) << "the field gives up the password when the check starts";
    EXPECT_EQ(card()->message(), QStringLiteral("Checking..."));

    // Typing is still accepted during a check; only submitting is blocked, and Enter counts the
    // same as Return.
    QTest::keyClicks(field(), QStringLiteral("more"));
    QTest::keyClick(field(), Qt::Key_Enter);
    EXPECT_EQ(checked.size(), 1u) << "Return during a check does nothing";
    EXPECT_EQ(field()->length(), 4) << "and keeps what was typed";
    answerCheck(auth::VerifyResult::wrong());
    EXPECT_EQ(field()->length(), 0) << "a wrong password empties the field";
    EXPECT_EQ(card()->message(), QStringLiteral("That password did not work."));
    QTest::keyClicks(field(), QStringLiteral("x"));
    // The failure message stays while the user types; only the next check replaces it.
    EXPECT_EQ(card()->message(), QStringLiteral("That password did not work.")) << "until the next check";
}

TEST_F(UnlockPromptTest, TheUnlockButtonSubmitsAndCancelEmptiesAndHoldsOff) {
    lockWithCard();
    QTest::keyClicks(field(), QStringLiteral("abc"));
    for (QPushButton* button : card()->findChildren<QPushButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "the keyboard stays in the field";
    // Finds a button by its visible text and returns null when no button has that text.
    auto buttonNamed = [this](const char* title) {
        for (QPushButton* button : card()->findChildren<QPushButton*>())
            if (button->text() == QLatin1String(title)) return button;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_TRUE(buttonNamed("Unlock") && buttonNamed("Cancel"));
    QTest::mouseClick(buttonNamed("Unlock"), Qt::LeftButton);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0], "abc");
    answerCheck(auth::VerifyResult::wrong());

    QTest::keyClicks(field(), QStringLiteral("xyz"));
    QPointer<PasswordField> typedInto = field();
    // QPointer again: Cancel may hide or delete the card, and its field with it.
    QTest::mouseClick(buttonNamed("Cancel"), Qt::LeftButton);
    EXPECT_FALSE(saver->promptShown());
    EXPECT_TRUE(!typedInto || typedInto->length() == 0) << "Cancel empties the field";
    // Cancel sets lastDenied to 4 s past the manual clock's current time, and it submits nothing.
    EXPECT_DOUBLE_EQ(saver->unlockFlow().lastDenied, clock.now() + 4.0);
    EXPECT_EQ(checked.size(), 1u);
}

TEST_F(UnlockPromptTest, TheFieldTakesTheFocusWhenCreatedAndOnEveryTick) {
    lockWithCard();
    field()->clearFocus();
    settle();
    EXPECT_FALSE(field()->hasFocus());
    // The field gets focus once the clock has moved forward 0.05 s.
    advance(0.05);
    EXPECT_TRUE(field()->hasFocus()) << "the first of the three tries";

    field()->clearFocus();
    // After askForFocus the field regains focus 0.02 s later, not 0.01 s later: the two advances
    // fall on each side of that delay.
    saver->card().askForFocus(); // the saver reclaimed the focus
    advance(0.01);
    EXPECT_FALSE(field()->hasFocus());
    advance(0.01);
    EXPECT_TRUE(field()->hasFocus()) << "0.02 s after the tick";

    field()->clearFocus();
    // Counting a wrong password does not stop the next focus request from working.
    saver->card().countWrong();
    saver->card().askForFocus();
    advance(0.02);
    EXPECT_TRUE(field()->hasFocus()) << "after a wrong password too";
}

TEST_F(UnlockPromptTest, TheFieldTakesEveryShortcut) {
    lockWithCard();
    // The window owns the action. F11 and Escape are both bound to it at window scope, where they
    // would normally fire while the field has focus.
    auto* fullScreen = new QAction(window.get());
    fullScreen->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_Escape)});
    window->addAction(fullScreen);
    QSignalSpy fired(fullScreen, &QAction::triggered);
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_F11);
    QTest::keyClick(field(), Qt::Key_Escape);
    // The field keeps both keys for itself, so the window action never fires, and neither key adds
    // a character.
    EXPECT_EQ(fired.count(), 0);
    EXPECT_EQ(field()->length(), 0) << "and types nothing for them";
}

TEST_F(UnlockPromptTest, TheCardShowsTheMessageAndWhyTheSystemBoxFailed) {
    lockWithCard();
    EXPECT_TRUE(card()->message().isEmpty());
    EXPECT_TRUE(card()->notice().isEmpty());
    const int plainHeight = card()->height();
    saver->setNotice(QStringLiteral("an older problem"));
    // setNotice does not show on the card. Only a failure of the system box in this run does.
    EXPECT_TRUE(card()->notice().isEmpty()) << "only a box that could not be shown on this run";

    // With the fixture set so the box cannot be shown, an unavailable answer closes the card
    // (card() becomes null). The next press() opens a card that carries the notice.
    boxCannot = noPolkit;
    QTest::keyClicks(field(), QStringLiteral("x"));
    QTest::keyClick(field(), Qt::Key_Return);
    answerCheck(auth::VerifyResult::unavailable("no stack"));
    EXPECT_FALSE(card());
    press();
    settle();
    ASSERT_TRUE(card());
    EXPECT_EQ(
        card()->notice(),
        QStringLiteral("Could not ask for a password (polkit is not running); the screen stays locked."));
    // The notice makes the card taller, yet the card still sits at home, because expectedHome uses
    // the new height.
    EXPECT_GT(card()->height(), plainHeight);
    EXPECT_EQ(card()->pos(), expectedHome()) << "a taller card still rests 90 px above the bottom";
}

// What the PAM stack said shows under the message until the next check starts.
TEST_F(UnlockPromptTest, TheCardShowsWhatThePasswordCheckSaid) {
    lockWithCard();
    const int plainHeight = card()->height();
    QTest::keyClicks(field(), QStringLiteral("guess"));
    QTest::keyClick(field(), Qt::Key_Return);
    auth::VerifyResult wrong = auth::VerifyResult::wrong();
    // The check's messages are joined with a newline into one note under the message, and they
    // make the card taller.
    wrong.messages = {"Last login failure: yesterday", "Two more failures lock this account"};
    answerCheck(wrong);
    EXPECT_EQ(card()->message(), QStringLiteral("That password did not work."));
    EXPECT_EQ(card()->checkNote(),
              QStringLiteral("Last login failure: yesterday\nTwo more failures lock this account"));
    EXPECT_GT(card()->height(), plainHeight);
    EXPECT_EQ(card()->pos(), expectedHome());
    QTest::keyClicks(field(), QStringLiteral("again"));
    QTest::keyClick(field(), Qt::Key_Return);
    // Submitting again clears the note before any answer comes back.
    EXPECT_TRUE(card()->checkNote().isEmpty()) << "a new check starts without the old words";
}

} // namespace
