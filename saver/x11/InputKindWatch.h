// The kinds of input that came, on X11: raw key, button and motion events of every device
// (XInput 2.1 and later deliver them to a client that asks on the root window, whichever window
// or grab the events go to), read on a connection of its own. The X server's idle counter
// says only that something happened; this says what.
#pragma once

#include "saver/WindowSystem.h"

typedef struct _XDisplay Display;
class QSocketNotifier;

namespace orbo {

class InputKindWatch : public WindowSystem::InputWatch {
public:
    // None when there is no X server or it has no XInput 2.1.
    static std::unique_ptr<InputKindWatch> open();
    ~InputKindWatch() override;

    // Everything the X server saw before this call is counted: the connection is synchronised
    // first, so a press that already reset the idle counter is never missed.
    WindowSystem::InputKinds take() override;

private:
    InputKindWatch(Display* display, int opcode);
    void drain();

    Display* display_;
    int opcode_;
    QSocketNotifier* notifier_ = nullptr;
    WindowSystem::InputKinds seen_;
};

} // namespace orbo
