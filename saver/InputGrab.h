// Holds the keyboard and the pointer on one window for as long as the saver is locked. A grab
// that is refused (another client holds one, or the window is not on screen yet) is tried
// again every 100 ms, logged, and never given up until release; a held one is asked for again
// every second, since the X server drops it silently when its window is unmapped or made anew.
// The pointer may be set free for a while (the system's password box takes clicks) while the
// keyboard stays held.
#pragma once

#include "audio/Clock.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace orbo {

class WindowSystem;

class InputGrab {
public:
    static constexpr double retryInterval = 0.1;
    static constexpr double reassertInterval = 1.0;

    InputGrab(WindowSystem& windowSystem, Clock& clock) : ws_(windowSystem), clock_(clock) {}

    // Grabs both devices on the window now, and keeps trying for any that was refused.
    void hold(QWidget* window);
    // Lets go of both and stops trying.
    void release();
    // Lets the pointer go (true) or holds it again (false), the keyboard held all along.
    void setPointerFree(bool free);

    bool holding() const { return window_ != nullptr; }
    bool keyboardHeld() const { return keyboard_; }
    bool pointerHeld() const { return pointer_; }
    bool pointerFree() const { return pointerFree_; }
    QWidget* window() const { return window_; }
    int refusals() const { return refusals_; }

private:
    void attempt();

    WindowSystem& ws_;
    Clock& clock_;
    QPointer<QWidget> window_;
    bool keyboard_ = false;
    bool pointer_ = false;
    bool pointerFree_ = false;
    int refusals_ = 0;
    std::unique_ptr<ClockTimer> retry_;
    std::unique_ptr<ClockTimer> reassert_;
};

} // namespace orbo
