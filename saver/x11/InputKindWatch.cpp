/*
 * open() makes a second X connection, checks for XInput 2.1, and selects raw press and motion
 * events from all devices on the root window. The socket notifier drains those events into seen_
 * as they arrive. take() synchronises, drains once more, and returns and clears what was gathered
 * since the previous take.
 */
#include "saver/x11/InputKindWatch.h"

#include "saver/SaverLog.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <utility>

namespace orbo {

std::unique_ptr<InputKindWatch> InputKindWatch::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int opcode = 0, event = 0, error = 0;
    // XIQueryVersion is given the version the client supports and returns the server's; a server
    // answering 2.0 is refused.
    int major = 2, minor = 1; // raw events regardless of grabs came with 2.1
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        qCInfo(lcSaver) << "no XInput 2.1: the activity poll cannot tell a mouse jitter from a key";
        // The connection is closed before returning null so that it is not left open.
        XCloseDisplay(display);
        return nullptr;
    }
    // The mask is sized for every XI event type, but only three bits are set, so releases are
    // never delivered.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // XSync makes the selection take effect on the server before open() returns.
    XSync(display, False);
    return std::unique_ptr<InputKindWatch>(new InputKindWatch(display, opcode));
}

InputKindWatch::InputKindWatch(Display* display, int opcode) : display_(display), opcode_(opcode) {
    // Read as they come, so that a fast mouse never piles events up on the connection.
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read);
    // The lambda captures this; the destructor deletes the notifier before closing the display, so
    // drain() cannot run on a closed connection.
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { drain(); });
}

InputKindWatch::~InputKindWatch() {
    delete notifier_;
    XCloseDisplay(display_);
}

void InputKindWatch::drain() {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Core events and generic events of other extensions on this connection are skipped.
        if (event.type != GenericEvent || event.xcookie.extension != opcode_) continue;
        switch (event.xcookie.evtype) {
        case XI_RawKeyPress:
        case XI_RawButtonPress:
            // Key and button presses share one flag, while motion has its own, so a mouse jitter
            // shows up as motion only.
            seen_.presses = true;
            break;
        case XI_RawMotion:
            seen_.motion = true;
            break;
        default:
            break;
        }
    }
}

WindowSystem::InputKinds InputKindWatch::take() {
    XSync(display_, False); // every event generated before this reply is now queued here
    drain();
    // exchange returns the gathered kinds and resets them to the defaults, so each event is
    // counted in one take only.
    return std::exchange(seen_, {});
}

} // namespace orbo
