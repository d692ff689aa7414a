// The lock while the system's password box is up: the saver keeps its windows, levels and
// keyboard grab, the box alone gets the keys a password needs, a click or a new activation of
// the application changes none of that, and a box that never shows is given up with a word on
// the card.
#include "saver/SystemBoxShield.h"

#include "UnlockFixture.h"

#include <QKeyEvent>
#include <QWindow>

using namespace orbo;

namespace {

class SystemBoxShieldTest : public UnlockFixture {
protected:
    // Locked on two screens, the password not checkable here, the system box asked for.
    void askTheBox() {
        ws.screenList = {screenA, screenB};
        boxAppears = false; // each test shows it, or not
        lock();
        press();
        submit("whatever");
        answerCheck(auth::VerifyResult::unavailable("Module is unknown"));
        ASSERT_TRUE(saver->unlockFlow().systemBoxUp);
    }

    // A key as the X server reports it to the saver's window (native code, Qt key, text).
    void key(QEvent::Type type, int qtKey, quint32 native, const QString& text = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 nativeState = 0, bool repeat = false) {
        QKeyEvent event(type, qtKey, modifiers, native, 0, nativeState, text, repeat);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }
    void tap(int qtKey, quint32 native, const QString& text = {}, Qt::KeyboardModifiers modifiers = {}) {
        key(QEvent::KeyPress, qtKey, native, text, modifiers);
        key(QEvent::KeyRelease, qtKey, native, text, modifiers);
    }

    void expectShieldUp() {
        EXPECT_EQ(ws.keyboardHolder, window.get());
        EXPECT_EQ(ws.level(window.get()), WindowSystem::Level::Shielding);
        for (QWidget* cover : saver->covers())
            EXPECT_EQ(ws.level(cover), WindowSystem::Level::Shielding);
        EXPECT_EQ(ws.keptAbove.size(), 2) << "the kiosk and the cover stay above everything";
        EXPECT_EQ(saver->covers().size(), 1);
    }
};

TEST_F(SystemBoxShieldTest, TheSaverStaysUpAndTheBoxAloneGetsThePasswordKeys) {
    askTheBox();
    expectShieldUp();
    EXPECT_TRUE(ws.boxWatched);
    EXPECT_EQ(ws.pointerHolder, window.get()) << "until the box shows, the pointer stays held too";

    ws.showSystemBox(true);
    EXPECT_TRUE(saver->systemBoxShown());
    EXPECT_EQ(ws.pointerHolder, nullptr) << "the box takes clicks";
    expectShieldUp();

    tap(Qt::Key_A, 38, QStringLiteral("a"));
    tap(Qt::Key_Tab, 23, QStringLiteral("\t"), Qt::AltModifier); // Alt+Tab
    tap(Qt::Key_F11, 95, {}, Qt::ShiftModifier);
    tap(Qt::Key_T, 28, QStringLiteral("t"), Qt::ControlModifier | Qt::AltModifier);
    tap(Qt::Key_Super_L, 133);
    // A key is typed as it is let go, with the state it was pressed with: Shift let go before
    // the letter still gives a capital, and a key held down (repeating) types once.
    constexpr quint32 shift = 0x1, capsLock = 0x2, secondLayout = 0x2000;
    key(QEvent::KeyPress, Qt::Key_Shift, 50, {}, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_B, 56, QStringLiteral("B"), Qt::ShiftModifier, shift | secondLayout);
    key(QEvent::KeyRelease, Qt::Key_Shift, 50, {}, Qt::ShiftModifier, shift);
    EXPECT_EQ(ws.typedInBox.size(), 1) << "nothing is typed before its key is let go";
    key(QEvent::KeyRelease, Qt::Key_B, 56, QStringLiteral("b"), Qt::NoModifier, secondLayout);
    key(QEvent::KeyPress, Qt::Key_C, 54, QStringLiteral("C"), Qt::NoModifier, capsLock);
    for (int i = 0; i < 3; ++i) {
        key(QEvent::KeyRelease, Qt::Key_C, 54, QStringLiteral("C"), Qt::NoModifier, capsLock, true);
        key(QEvent::KeyPress, Qt::Key_C, 54, QStringLiteral("C"), Qt::NoModifier, capsLock, true);
    }
    key(QEvent::KeyRelease, Qt::Key_C, 54, QStringLiteral("C"), Qt::NoModifier, capsLock);
    tap(Qt::Key_Return, 36, QStringLiteral("\r"));
    const QList<std::pair<quint32, quint32>> want{
        {38, 0}, {56, shift | secondLayout}, {54, capsLock}, {36, 0}};
    EXPECT_EQ(ws.typedInBox, want);
    EXPECT_TRUE(saver->active());
    EXPECT_EQ(boxes.size(), 1u) << "the keys kept back ask nothing new of the open box";

    // A click on the saver, or the application becoming active again, leaves the box its input.
    ws.setApplicationActive(true);
    saver->handle({SaverEvent::LeftMouseDown});
    advance(1.0);
    EXPECT_EQ(boxes.size(), 1u);
    // Moving the pointer toward the box is no request; after 20 s a click asks anew.
    advance(SaverManager::systemBoxStale);
    EXPECT_EQ(saver->handle(move(5, 5)), Verdict::swallow);
    EXPECT_EQ(boxes.size(), 1u);
    tap(Qt::Key_Control, 37, {}, Qt::ControlModifier);
    EXPECT_EQ(boxes.size(), 1u) << "every key is the box's while it is shown";
    EXPECT_EQ(ws.pointerHolder, nullptr);
    EXPECT_TRUE(ws.boxWatched);
    expectShieldUp();
    tap(Qt::Key_B, 56, QStringLiteral("b"));
    EXPECT_EQ(ws.typedInBox.size(), 5);
    saver->handle({SaverEvent::LeftMouseDown});
    EXPECT_EQ(boxes.size(), 2u) << "a click on the saver after 20 s replaces a stale box";

    answerBox(true);
    EXPECT_FALSE(saver->active());
    EXPECT_FALSE(ws.boxWatched);
    EXPECT_EQ(ws.keyboardHolder, nullptr);
}

TEST_F(SystemBoxShieldTest, TheBoxGoingTakesThePointerBackAndRefusalRestoresTheLock) {
    askTheBox();
    ws.showSystemBox(true);
    ASSERT_EQ(ws.pointerHolder, nullptr);
    ws.showSystemBox(false); // dismissed; polkit's answer is on its way
    EXPECT_EQ(ws.pointerHolder, window.get());
    tap(Qt::Key_A, 38, QStringLiteral("a"));
    EXPECT_TRUE(ws.typedInBox.isEmpty()) << "no box, no key for it";
    answerBox(false, userCancel);
    EXPECT_FALSE(ws.boxWatched);
    expectShieldUp();
    EXPECT_EQ(ws.pointerHolder, window.get());
}

TEST_F(SystemBoxShieldTest, AKeyThatCostTheGrabTakesItBackAtOnce) {
    askTheBox();
    ws.showSystemBox(true);
    ws.passFails = true;
    tap(Qt::Key_A, 38, QStringLiteral("a"));
    EXPECT_EQ(ws.keyboardHolder, window.get());
}

TEST_F(SystemBoxShieldTest, ABoxThatNeverShowsIsGivenUpAndTheCardSaysSo) {
    askTheBox();
    advance(SystemBoxShield::appearTimeout - 0.5);
    EXPECT_TRUE(saver->unlockFlow().systemBoxUp);
    advance(1.0);
    EXPECT_FALSE(saver->unlockFlow().systemBoxUp);
    EXPECT_FALSE(saver->authenticating());
    EXPECT_TRUE(lastBox() == nullptr || lastBox()->invalidated) << "the question is withdrawn";
    EXPECT_FALSE(ws.boxWatched);
    EXPECT_TRUE(saver->active());
    expectShieldUp();
    EXPECT_EQ(ws.pointerHolder, window.get());
    const QString why = QStringLiteral("Could not ask for a password (the password box did not come up on "
                                       "the screen); the screen stays locked.");
    EXPECT_EQ(saver->notice(), why);
    advance(1.1);
    press();
    EXPECT_TRUE(saver->promptShown());
    EXPECT_EQ(saver->card().notice(), why);
}

TEST(SystemBoxShield, KeysForTheBox) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool forBox;
    };
    const Qt::KeyboardModifiers none;
    const Case cases[] = {
        {"a letter", Qt::Key_A, none, QStringLiteral("a"), true},
        {"a capital", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), true},
        {"AltGr's level", Qt::Key_E, Qt::GroupSwitchModifier, QStringLiteral("\u20ac"), true},
        {"a keypad digit", Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"), true},
        {"a dead acute", Qt::Key_Dead_Acute, none, {}, true},
        {"compose", Qt::Key_Multi_key, none, {}, true},
        {"Shift alone (a state, not a key to type)", Qt::Key_Shift, Qt::ShiftModifier, {}, false},
        {"AltGr alone", Qt::Key_AltGr, Qt::GroupSwitchModifier, {}, false},
        {"Return", Qt::Key_Return, none, QStringLiteral("\r"), true},
        {"Backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), true},
        {"Escape", Qt::Key_Escape, none, QStringLiteral("\x1b"), true},
        {"Tab", Qt::Key_Tab, none, QStringLiteral("\t"), true},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, QStringLiteral("\t"), false},
        {"Alt alone", Qt::Key_Alt, Qt::AltModifier, {}, false},
        {"Ctrl+Alt+T", Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("\x14"), false},
        {"Super", Qt::Key_Super_L, none, {}, false},
        {"Super+E", Qt::Key_E, Qt::MetaModifier, QStringLiteral("e"), false},
        {"F11", Qt::Key_F11, none, {}, false},
        {"a media key", Qt::Key_VolumeUp, none, {}, false},
        {"Print", Qt::Key_Print, none, {}, false},
        {"a control character", Qt::Key_unknown, none, QStringLiteral("\x07"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemBoxShield::isKeyForBox(c.key, c.modifiers, c.text), c.forBox);
    }
}

} // namespace
