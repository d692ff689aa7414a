/*
 * Shows one X window posing as a polkit agent dialog, on its own X connection, and turns typed
 * keys into a verdict. The constructor creates and maps the window and watches the connection's
 * socket with a QSocketNotifier. readEvents drains every queued event whenever the notifier fires,
 * passing key presses to key and exposures to draw. key keeps the typed text, compares it with the
 * password on Return and emits answered; draw repaints the field as one asterisk per character.
 */
#include "FakeAgentBox.h"

#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {
constexpr int width = 360;
constexpr int height = 160;
constexpr unsigned long boxBlue = 0x3366CC;
} // namespace

FakeAgentBox::FakeAgentBox(QString password, bool stranger, Log log, QObject* parent)
    : QObject(parent), password_(std::move(password)), log_(std::move(log)) {
    display_ = XOpenDisplay(nullptr);
    // Without a display, window_ stays 0, so shown() is false, and the destructor returns at once.
    if (!display_) {
        log_(QStringLiteral("box cannot open the display"));
        return;
    }
    const int screen = DefaultScreen(display_);
    // The middle of the rig's first screen (1280 pixels wide; a second one is to its right).
    const int x = (std::min(DisplayWidth(display_, screen), 1280) - width) / 2;
    const int y = (std::min(DisplayHeight(display_, screen), 720) - height) / 2;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                  WhitePixel(display_, screen), boxBlue);
    XClassHint hint;
    // The byte arrays keep the class strings alive for the XSetClassHint call that reads them.
    QByteArray name = stranger ? "stranger" : "polkit-gnome-authentication-agent-1";
    QByteArray className = stranger ? "Stranger" : "Polkit-gnome-authentication-agent-1";
    hint.res_name = name.data();
    hint.res_class = className.data();
    XSetClassHint(display_, window_, &hint);
    XStoreName(display_, window_, "Authentication Required");
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(display_, window_, &wm);
    const long pid = getpid();
    // Xlib takes format-32 property data as an array of long, hence pid is a long rather than an
    // int.
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display_, window_, KeyPressMask | FocusChangeMask | ExposureMask | StructureNotifyMask);
    XMapRaised(display_, window_);
    XFlush(display_);
    // Xlib may already hold events read from the socket, which is why readEvents loops on XPending
    // rather than handling one event per activation.
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FakeAgentBox::readEvents);
    log_(QStringLiteral("box shown %1 class %2").arg(window_).arg(QString::fromLatin1(className)));
}

FakeAgentBox::~FakeAgentBox() {
    if (!display_) return;
    // The notifier goes before the connection closes, so it never watches a closed descriptor.
    delete notifier_;
    if (window_) log_(QStringLiteral("box closed"));
    XCloseDisplay(display_); // the window goes with the connection
}

void FakeAgentBox::readEvents() {
    while (display_ && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case KeyPress:
            key(event.xkey.keycode, event.xkey.state);
            break;
        case FocusIn:
            log_(QStringLiteral("box focus in"));
            break;
        case FocusOut:
            log_(QStringLiteral("box focus out"));
            break;
        case Expose:
            draw();
            break;
        default:
            break;
        }
    }
}

void FakeAgentBox::key(unsigned keycode, unsigned state) {
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = display_;
    event.keycode = keycode;
    event.state = state;
    char text[16] = {};
    KeySym sym = NoSymbol;
    // Rebuilds a minimal key event so XLookupString can map keycode and modifier state to a keysym
    // and text; one byte is left spare for the terminator.
    const int n = XLookupString(&event, text, sizeof text - 1, &sym, nullptr);
    const char* name = XKeysymToString(sym);
    log_(QStringLiteral("box key %1").arg(QString::fromLatin1(name ? name : "?")));
    if (sym == XK_Return || sym == XK_KP_Enter) {
        // A right password emits yes and returns without redrawing; a wrong one empties the field.
        if (typed_ == password_) {
            emit answered(Outcome::yes);
            return;
        }
        log_(QStringLiteral("box wrong"));
        typed_.clear();
    } else if (sym == XK_Escape) {
        emit answered(Outcome::dismissed);
        return;
    } else if (sym == XK_BackSpace) {
        typed_.chop(1);
    } else if (n > 0 && static_cast<unsigned char>(text[0]) >= 0x20) {
        typed_ += QString::fromLatin1(text, n);
    }
    draw();
}

void FakeAgentBox::draw() {
    if (!window_) return;
    GC gc = DefaultGC(display_, DefaultScreen(display_));
    XSetForeground(display_, gc, boxBlue);
    XFillRectangle(display_, window_, gc, 0, 0, width, height);
    XSetForeground(display_, gc, WhitePixel(display_, DefaultScreen(display_)));
    const char* title = "Authentication is needed";
    XDrawString(display_, window_, gc, 20, 40, title, int(strlen(title)));
    // One asterisk per typed character, so the password itself is never drawn.
    const QByteArray dots(typed_.size(), '*');
    XDrawString(display_, window_, gc, 20, 90, dots.constData(), int(dots.size()));
    XFlush(display_);
}
