// The saver's input watch on real Qt input (offscreen): which events it judges and how, that a
// swallowed key never reaches a shortcut, and that the key which ends a password-free saver is
// delivered afterwards.
#include "saver/SaverInputMonitor.h"

#include "SaverFixture.h"
#include "saver/PasswordField.h"
#include "saver/UnlockPrompt.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>

using namespace orbo;

namespace {

// Each case builds one Qt event, translates it against a last pointer position of (100, 100), and
// compares the result's type, deltas and command flag. A case whose type is nullopt expects
// translate to return no event.
TEST(SaverInputMonitor, TranslatesTheEventsOfTheMask) {
    const QPointF from(100, 100);
    using Make = std::function<std::unique_ptr<QEvent>()>;
    // Made one at a time: live mouse events of one device share their event point in Qt.
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                     QPointF at) -> Make {
        // The lambda returns a factory that captures by value, so the event is only constructed
        // when its case runs.
        return
            [=] { return std::make_unique<QMouseEvent>(type, at, at, at, button, buttons, Qt::NoModifier); };
    };
    auto keyEvent = [](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) -> Make {
        return [=] { return std::make_unique<QKeyEvent>(type, key, modifiers); };
    };
    // The type is optional so a case can state that an event must not be translated at all. The
    // deltas only carry meaning for plain moves.
    struct Case {
        const char* name;
        Make event;
        std::optional<SaverEvent::Type> type;
        double dx, dy;
        bool command;
    };
    // Worked move: (102, 99) minus the last position (100, 100) gives dx 2 and dy -1. Drags and
    // presses are made at from itself, so their deltas are 0.
    Case cases[] = {
        {"move", mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {102, 99}), SaverEvent::MouseMoved, 2,
         -1, false},
        {"left drag", mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from),
         SaverEvent::LeftMouseDragged, 0, 0, false},
        {"right drag", mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from),
         SaverEvent::RightMouseDragged, 0, 0, false},
        {"middle drag is not in the mask", mouse(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, from),
         std::nullopt, 0, 0, false},
        {"left down", mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from),
         SaverEvent::LeftMouseDown, 0, 0, false},
        {"right down", mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from),
         SaverEvent::RightMouseDown, 0, 0, false},
        {"other down", mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, from),
         SaverEvent::OtherMouseDown, 0, 0, false},
        {"second press of a double click",
         mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, from), SaverEvent::LeftMouseDown,
         0, 0, false},
        {"mouse up is not in the mask", mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, from),
         std::nullopt, 0, 0, false},
        {"key down", keyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier), SaverEvent::KeyDown, 0, 0, false},
        {"key up", keyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier), SaverEvent::KeyUp, 0, 0, false},
        {"ctrl is the command key", keyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier),
         SaverEvent::KeyDown, 0, 0, true},
        {"super is the command key", keyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::MetaModifier),
         SaverEvent::KeyDown, 0, 0, true},
        {"a modifier alone changes flags", keyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier),
         SaverEvent::FlagsChanged, 0, 0, false},
        {"wheel",
         [=]() -> std::unique_ptr<QEvent> {
             return std::make_unique<QWheelEvent>(from, from, QPoint(), QPoint(0, 120), Qt::NoButton,
                                                  Qt::NoModifier, Qt::NoScrollPhase, false);
         },
         SaverEvent::ScrollWheel, 0, 0, false},
        {"enter is not input", [] { return std::make_unique<QEvent>(QEvent::Enter); }, std::nullopt, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // last is reset in every case, so each delta is measured from (100, 100) alone, whatever
        // translate does with last in an earlier case.
        QPointF last = from;
        const std::unique_ptr<QEvent> qtEvent = c.event();
        const auto event = SaverInputMonitor::translate(*qtEvent, last);
        // An ASSERT stops the case here, so the lines below never dereference an empty optional.
        ASSERT_EQ(event.has_value(), c.type.has_value());
        if (!event) continue;
        EXPECT_EQ(event->type, *c.type);
        EXPECT_EQ(event->deltaX, c.dx);
        EXPECT_EQ(event->deltaY, c.dy);
        EXPECT_EQ(event->command, c.command);
        // The event's type is used as a bit index into SaverEvent::mask, so every type that
        // translate produces must be one the mask accepts.
        EXPECT_TRUE(SaverEvent::mask & (std::uint64_t(1) << event->type));
    }
}

class SaverInputTest : public SaverFixture {
protected:
    QAction* quit = nullptr;
    void launchWithQuitShortcut(bool password) {
        settings->setValue(keys::saverRequirePassword, password);
        // The window is built but the display model is not, so these tests drive input without the
        // simulated audio device.
        launch(true, false);
        quit = new QAction(QStringLiteral("Quit Orbo Visualizer"), window.get());
        // Ctrl+Q is attached to the window itself, so it triggers only if a key press reaches the
        // window's shortcut handling.
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        window->addAction(quit);
        window->activateWindow();
        settle();
    }
    QWindow* handle() const { return window->windowHandle(); }

    // The global position Qt gives a real move to pos over the window.
    QPointF globalOfMoveTo(QPoint pos) {
        // The filter records the global position Qt computed for the move. It returns false so the
        // move is still delivered as usual.
        struct Recorder : QObject {
            QPointF global;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::MouseMove)
                    global = static_cast<QMouseEvent*>(event)->globalPosition();
                return false;
            }
        } recorder;
        handle()->installEventFilter(&recorder);
        QTest::mouseMove(handle(), pos);
        handle()->removeEventFilter(&recorder);
        return recorder.global;
    }
};

// Two seconds after the start, with a password required, a shortcut, a window-switch chord and a
// click are all sent. None of them may trigger quit, and the saver must stay active and ask for
// the unlock card instead.
TEST_F(SaverInputTest, LockedSaverSwallowsKeysAndShortcuts) {
    launchWithQuitShortcut(/*password=*/true);
    QSignalSpy quits(quit, &QAction::triggered);
    saver->start();
    advance(2.0);
    QTest::keyClick(handle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(handle(), Qt::Key_Tab, Qt::AltModifier);
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(quits.count(), 0);
    EXPECT_TRUE(saver->active());
    EXPECT_TRUE(saver->promptShown()) << "the input asked for the unlock card";

    saver->stop();
    // After stop the same Ctrl+Q triggers quit, which shows the filter was removed with the saver.
    QTest::keyClick(handle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1) << "the shortcut works again once the saver is gone";
}

TEST_F(SaverInputTest, TheKeyThatEndsThePasswordFreeSaverIsDelivered) {
    launchWithQuitShortcut(/*password=*/false);
    QSignalSpy quits(quit, &QAction::triggered);
    saver->start();
    advance(1.0);
    // After 1 s the press falls inside the grace period: quit fires and the saver keeps going.
    // After 2 s the same press ends the saver and is still delivered, giving two quits.
    QTest::keyClick(handle(), Qt::Key_Q, Qt::ControlModifier); // within the grace: delivered, saver goes on
    EXPECT_EQ(quits.count(), 1);
    EXPECT_TRUE(saver->active());
    advance(1.0);
    QTest::keyClick(handle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(saver->active());
    EXPECT_EQ(quits.count(), 2);
}

TEST_F(SaverInputTest, AMouseJitterOverTheWindowDoesNotEndTheSaver) {
    launchWithQuitShortcut(/*password=*/false);
    // Going full screen first keeps the window from moving under the pointer once the saver
    // starts.
    window->showFullScreen(); // so that the window does not move under the pointer at the start
    settle();
    // The fake window system's pointer is set to the global position Qt gives the move, so the two
    // agree before any jitter.
    ws.pointer = globalOfMoveTo(QPoint(100, 100)); // the pointer is where Qt's own events put it
    saver->start();
    advance(2.0);
    // Moving ws.pointer together with each Qt move keeps both in step. A 1 px nudge leaves the
    // saver running, and a further 3 px move ends it.
    ws.pointer += QPointF(1, 1);
    QTest::mouseMove(handle(), QPoint(101, 101));
    EXPECT_TRUE(saver->active());
    ws.pointer += QPointF(3, 0);
    QTest::mouseMove(handle(), QPoint(104, 101));
    EXPECT_FALSE(saver->active());
}

// What a window of the application may do with input: every kind the lock must keep from it.
class InputCounter : public QWidget {
public:
    // Each counter goes up only if that kind of input reaches the widget, so a lock that leaks
    // shows up as a non-zero count.
    int keys = 0;
    int doubleClicks = 0;
    int wheels = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// Two screens plus a display model give exactly one cover, on the screen that is not the window's.
TEST_F(SaverInputTest, ALockedScreenGivesInputOnlyToTheCard) {
    ws.screenList = {screenA, screenB};
    settings->setValue(keys::saverRequirePassword, true);
    launch(); // with a model, so that the other screen gets a cover
    quit = new QAction(QStringLiteral("Quit Orbo Visualizer"), window.get());
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window->addAction(quit);
    window->activateWindow();
    auto* picture = new InputCounter;
    window->setCentralWidget(picture);
    auto* fullScreen = new QAction(QStringLiteral("Enter Full Screen"), window.get());
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    window->addAction(fullScreen);
    QSignalSpy toggles(fullScreen, &QAction::triggered);
    QSignalSpy quits(quit, &QAction::triggered);
    saver->start();
    advance(2.0);
    ASSERT_EQ(saver->covers().size(), 1);

    // The card has just opened; its field does not have the focus yet.
    openQuestion(/*card=*/true);
    // The card is a child of the picture, so keys sent to the window would reach the picture if
    // the lock let them through.
    auto* card = new UnlockPrompt(*saver, *settings, clock, picture);
    card->show();
    // The focus is put on the picture, not the card's field, so any key that gets past the lock
    // lands in InputCounter.
    picture->setFocus();
    settle();
    // These cover shortcuts with and without a modifier, Escape, arrow navigation, a double click
    // and a wheel turn outside the card. Every count must stay at zero.
    QTest::keyClick(handle(), Qt::Key_F11, Qt::ShiftModifier);
    QTest::keyClick(handle(), Qt::Key_F11);
    QTest::keyClick(handle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(handle(), Qt::Key_Escape);
    QTest::keyClick(handle(), Qt::Key_Left);
    const QPoint outsideCard(20, 20);
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, outsideCard);
    // The wheel event's global position is mapped from the window, so it points at the same spot
    // outside the card as the local point.
    QWheelEvent wheel(outsideCard, window->mapToGlobal(outsideCard), {}, {0, 120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle(), &wheel);
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_EQ(quits.count(), 0);
    EXPECT_EQ(picture->keys, 0);
    EXPECT_EQ(picture->doubleClicks, 0);
    EXPECT_EQ(picture->wheels, 0);

    // Typing reaches the card's field once it has the focus.
    card->field()->setFocus();
    // With the field focused, two typed letters leave a length of 2, so the lock lets keys through
    // to the card.
    QTest::keyClick(handle(), Qt::Key_A);
    QTest::keyClick(handle(), Qt::Key_B);
    EXPECT_EQ(card->field()->length(), 2);

    // Whatever happens to the window's full screen, the covers stay until the saver ends.
    window->showFullScreen();
    // Entering and leaving full screen on the window does not change the cover count.
    settle();
    window->showNormal();
    settle();
    EXPECT_EQ(saver->covers().size(), 1);
    saver->stop();
    EXPECT_TRUE(saver->covers().isEmpty());
    // The card is deleted by hand after stop, and then F11 toggles full screen exactly once.
    delete card; // the card goes with the prompt, and its field with it
    QTest::keyClick(handle(), Qt::Key_F11);
    EXPECT_EQ(toggles.count(), 1) << "shortcuts work again once the saver is gone";
}

} // namespace
