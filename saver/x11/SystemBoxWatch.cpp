#include "saver/x11/SystemBoxWatch.h"

#include "saver/SaverLog.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orbo {

namespace {

constexpr int rescanMs = 250;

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
        follow(0, 0);
    }
}

void SystemBoxWatch::readEvents() {
    bool look = false;
    bool focusLeft = false;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify:
            look = true;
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
    if (look) scan();
    if (focusLeft && client_) keepFocus();
}

// The top-level windows from the top down; the first agent window shown is the box.
void SystemBoxWatch::scan() {
    if (!watching_) return;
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
    if (client == client_ && top == top_) return;
    const bool was = client_ != 0;
    if (client_ && client_ != client) XSelectInput(display_, client_, NoEventMask);
    client_ = client;
    top_ = top;
    if (client_) {
        qCInfo(lcSaver) << "the system password box is window" << Qt::hex << client_ << "in" << top_;
        XSelectInput(display_, client_, FocusChangeMask | StructureNotifyMask);
        keepFocus();
    } else if (was) {
        qCInfo(lcSaver) << "the system password box left the screen";
    }
    XFlush(display_);
    if (was != (client_ != 0)) emit shownChanged(client_ != 0);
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
