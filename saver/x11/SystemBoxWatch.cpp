#include "saver/x11/SystemBoxWatch.h"

#include "saver/SaverLog.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <utility>

namespace orbo {

namespace {

constexpr int rescanMs = 250;
constexpr int takeWaitMs = 3000; // for the window manager to let go of the box

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
           attributes.c_class == InputOutput;
}

// A window the focus may stay in: the box's own window or one inside it.
bool within(Display* display, Window window, Window box) {
    for (int depth = 0; window && depth < 16; ++depth) {
        if (window == box) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        window = parent;
    }
    return false;
}

} // namespace

SystemBoxWatch::SystemBoxWatch() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        qCWarning(lcSaver) << "system box watch: cannot open a connection to the X server";
        return;
    }
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemBoxWatch::readEvents);
    rescan_.setInterval(rescanMs);
    connect(&rescan_, &QTimer::timeout, this, &SystemBoxWatch::scan);
    takeWait_.setSingleShot(true);
    takeWait_.setInterval(takeWaitMs);
    connect(&takeWait_, &QTimer::timeout, this, &SystemBoxWatch::finishTaking);
}

SystemBoxWatch::~SystemBoxWatch() {
    if (!display_) return;
    delete notifier_;
    XCloseDisplay(display_);
}

bool SystemBoxWatch::isAgentClass(const QByteArray& instance, const QByteArray& className) {
    for (const QByteArray& name : {instance.toLower(), className.toLower()})
        if (name.contains("polkit") || name.contains("policykit")) return true;
    return false;
}

void SystemBoxWatch::setWatching(bool on) {
    if (!display_ || on == watching_) return;
    watching_ = on;
    XSelectInput(display_, DefaultRootWindow(display_), on ? SubstructureNotifyMask : NoEventMask);
    XFlush(display_);
    if (on) {
        rescan_.start();
        scan();
    } else {
        rescan_.stop();
        takeWait_.stop();
        taking_ = 0;
        follow(0, 0);
    }
}

void SystemBoxWatch::readEvents() {
    bool look = false;
    bool focusLeft = false;
    bool released = false;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case ReparentNotify:
            released |=
                event.xreparent.window == taking_ && event.xreparent.parent == DefaultRootWindow(display_);
            look = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == taking_) takeWait_.stop(), taking_ = 0;
            look = true;
            break;
        case MapNotify:
        case UnmapNotify:
            look = true;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == client_ && event.xconfigure.event == client_)
                keepInHolder(event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                             event.xconfigure.height, event.xconfigure.border_width);
            break;
        case FocusOut:
            // Our own grab coming and going moves no focus away from the box.
            if (event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
                event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
                focusLeft = true;
            break;
        default:
            break;
        }
    }
    if (!watching_) return;
    if (released) finishTaking();
    if (look) scan();
    if (focusLeft && client_) keepFocus();
}

// The top-level windows from the top down; the first agent window shown is the box.
void SystemBoxWatch::scan() {
    if (!watching_ || taking_) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    unsigned long client = 0, top = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = count; i-- > 0 && !client;) {
            if (!viewable(display_, children[i])) continue;
            client = agentWindowIn(children[i], 0);
            if (client) top = children[i];
        }
        if (children) XFree(children);
    }
    follow(client, top);
}

// The agent's window at or under a top-level one: a window manager puts it in a frame.
unsigned long SystemBoxWatch::agentWindowIn(unsigned long window, int depth) const {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        const bool agent = isAgentClass(hint.res_name, hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        return agent && viewable(display_, window) ? window : 0;
    }
    if (depth >= 2) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = agentWindowIn(children[i], depth + 1);
        if (children) XFree(children);
    }
    return found;
}

void SystemBoxWatch::follow(unsigned long client, unsigned long top) {
    if (client == client_ && (!client || top == holder_)) return;
    const bool was = client_ != 0;
    giveBack();
    client_ = 0;
    if (was) qCInfo(lcSaver) << "the system password box left the screen";
    if (client && top != client) {
        // Framed by the window manager: it lets go of a window that is withdrawn (unmapped),
        // and would hide it again should we take it while it still manages it.
        taking_ = client;
        XUnmapWindow(display_, client);
        XFlush(display_);
        takeWait_.start();
    } else if (client) {
        taking_ = client;
        finishTaking();
        return;
    }
    if (was) emit shownChanged(false);
}

void SystemBoxWatch::finishTaking() {
    takeWait_.stop();
    const unsigned long client = std::exchange(taking_, 0);
    if (!watching_ || !client || !adopt(client)) return;
    client_ = client;
    qCInfo(lcSaver) << "the system password box is window" << Qt::hex << client_ << ", held in" << holder_;
    keepFocus();
    emit shownChanged(true);
}

bool SystemBoxWatch::adopt(unsigned long client) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, client, &attributes)) return false;
    const Window root = DefaultRootWindow(display_);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, client, root, 0, 0, &x, &y, &child);
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    const int border = attributes.border_width;
    holder_ = XCreateWindow(display_, root, x - border, y - border, unsigned(attributes.width + 2 * border),
                            unsigned(attributes.height + 2 * border), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display_, holder_);
    XReparentWindow(display_, client, holder_, 0, 0);
    XAddToSaveSet(display_, client);
    XSelectInput(display_, client, FocusChangeMask | StructureNotifyMask);
    XMapWindow(display_, client);
    XFlush(display_);
    return true;
}

// Back to the root window where it is now, for the window manager to look after again.
void SystemBoxWatch::giveBack() {
    if (!holder_) return;
    if (client_) {
        XSelectInput(display_, client_, NoEventMask);
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display_, client_, &attributes) &&
            XTranslateCoordinates(display_, client_, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
            XRemoveFromSaveSet(display_, client_);
            XReparentWindow(display_, client_, DefaultRootWindow(display_), x, y);
        }
    }
    XDestroyWindow(display_, holder_);
    holder_ = 0;
    XFlush(display_);
}

// The box may resize itself (a dialog that shows an error grows); the holder follows it.
void SystemBoxWatch::keepInHolder(int x, int y, int width, int height, int border) {
    if (!holder_) return;
    if (x != 0 || y != 0) XMoveWindow(display_, client_, 0, 0);
    XResizeWindow(display_, holder_, unsigned(width + 2 * border), unsigned(height + 2 * border));
    XFlush(display_);
}

void SystemBoxWatch::keepFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (within(display_, focus, client_)) return;
    XSetInputFocus(display_, client_, RevertToParent, CurrentTime);
    XFlush(display_);
}

} // namespace orbo
