// The lock while the system's password box is up over it. The box must get the user's input and
// nothing else may: the saver's windows stay where they are (over every screen, above every
// other window), the keyboard stays grabbed, and the window system looks for the box's window,
// lets it alone above the saver, gives it the focus and the pointer, and types into it, one at
// a time, the keys a password needs (text with Shift and AltGr, dead keys and compose,
// Backspace, Return, Escape, Tab, the arrows) as each is let go. Shortcuts of the desktop (Alt+Tab, Super,
// Ctrl+Alt+...) never leave the saver. A box whose window does not come up within a few seconds is given up.
//
//   SystemBoxShield shield(windowSystem, clock, grab, [&] { ...the box never showed... });
//   shield.raise();          // the box was asked for
//   shield.divert(keyEvent); // a key reaching the saver: true when the box got it
//   shield.lower();          // the question is over
#pragma once

#include "audio/Clock.h"

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <functional>
#include <memory>

namespace orbo {

class InputGrab;
class WindowSystem;

class SystemBoxShield : public QObject {
    Q_OBJECT
public:
    static constexpr double appearTimeout = 5.0; // seconds for the box's window to come up

    SystemBoxShield(WindowSystem& windowSystem, Clock& clock, InputGrab& grab,
                    std::function<void()> neverShown, QObject* parent = nullptr);
    ~SystemBoxShield() override;

    // A box was asked for (again, after a re-asking); lower() when the question is over.
    void raise();
    void lower();
    bool raised() const { return raised_; }
    bool boxShown() const;

    // A key event that reached the saver's windows: true while the box is shown (the box got
    // it, or it was one no password needs) and it must go no further here.
    bool divert(const QKeyEvent& key);
    // Whether a key is typed into the box at all: what typing a password needs, with no
    // modifier but Shift, AltGr and the keypad's. Modifier keys alone are not typed.
    static bool isKeyForBox(int key, Qt::KeyboardModifiers modifiers, const QString& text);

private:
    void shownChanged(bool shown);

    WindowSystem& ws_;
    Clock& clock_;
    InputGrab& grab_;
    std::function<void()> neverShown_;
    bool raised_ = false;
    std::unique_ptr<ClockTimer> appearDeadline_;
    QHash<quint32, quint32> pressedForBox_; // native keys pressed for the box: their native state
};

} // namespace orbo
