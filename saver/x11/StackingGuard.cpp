#include "saver/x11/StackingGuard.h"

#include "saver/SaverLog.h"
#include "saver/x11/NativeWindow.h"

#include <QSet>
#include <QSocketNotifier>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orbo {

namespace {

Display* guardDisplay = nullptr;
XErrorHandler previousHandler = nullptr;

// Windows come and go between our questions; an error about one of them on the guard's own
// connection is expected and ignored. Errors on other connections go to the previous handler.
int ignoreGuardErrors(Display* display, XErrorEvent* error) {
    if (display == guardDisplay) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

constexpr int minimumRaiseGapMs = 20; // at most 50 raises a second, should another program fight

} // namespace

StackingGuard::StackingGuard() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        qCWarning(lcSaver) << "stacking guard: cannot open a connection to the X server";
        return;
    }
    guardDisplay = display_;
    previousHandler = XSetErrorHandler(ignoreGuardErrors);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XFlush(display_);
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StackingGuard::readEvents);
    checkSoon_.setSingleShot(true);
    connect(&checkSoon_, &QTimer::timeout, this, &StackingGuard::check);
    sinceRaise_.start();
}

StackingGuard::~StackingGuard() {
    if (!display_) return;
    delete notifier_;
    XCloseDisplay(display_);
    guardDisplay = nullptr;
}

void StackingGuard::protect(const QList<QWidget*>& windows) {
    windows_.clear();
    for (QWidget* window : windows)
        if (window) windows_.append(window);
    if (!display_) return;
    for (const QPointer<QWidget>& window : windows_)
        XSelectInput(display_, Window(nativeWindowOf(window)),
                     VisibilityChangeMask | StructureNotifyMask | FocusChangeMask);
    XFlush(display_);
    if (!windows_.isEmpty()) scheduleCheck();
}

unsigned long StackingGuard::topLevelOf(unsigned long window) const {
    // Walk up to the child of the root: the window manager's frame, or the window itself.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (int depth = 0; depth < 16; ++depth) {
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return window;
}

void StackingGuard::raiseNow(QWidget* window) {
    if (!display_ || !window) return;
    if (const unsigned long top = topLevelOf(nativeWindowOf(window))) XRaiseWindow(display_, top);
    raiseAllowed();
    XFlush(display_);
}

void StackingGuard::allowAbove(unsigned long topLevel) {
    allowed_ = topLevel;
    if (!display_) return;
    raiseAllowed();
    XFlush(display_);
    if (!windows_.isEmpty()) scheduleCheck();
}

void StackingGuard::raiseAllowed() {
    if (allowed_) XRaiseWindow(display_, allowed_);
}

void StackingGuard::readEvents() {
    bool relevant = false;
    bool focusLeft = false;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case UnmapNotify:
            remapIfOurs(event.xunmap.window);
            relevant = true;
            break;
        case FocusOut:
            // A grab of ours starting or ending moves no focus; a change within our window
            // (Inferior) or one that only follows the pointer does not leave it.
            if ((event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
                event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
                focusLeft = true;
            break;
        case MapNotify:
        case ConfigureNotify:
        case CirculateNotify:
        case ReparentNotify:
            relevant = true;
            break;
        case VisibilityNotify:
            relevant |= event.xvisibility.state != VisibilityUnobscured;
            break;
        default:
            break;
        }
    }
    if (relevant && !windows_.isEmpty()) scheduleCheck();
    if (focusLeft && !windows_.isEmpty() && !focusStaysWithUs()) emit focusTaken();
}

bool StackingGuard::focusStaysWithUs() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    for (const QPointer<QWidget>& window : windows_)
        if (window && nativeWindowOf(window) == focus) return true;
    return false;
}

// Any X client may unmap any window. One of ours that Qt still shows was unmapped by someone
// else: it goes straight back, or the desktop would lie open (and its grab with it).
void StackingGuard::remapIfOurs(unsigned long window) {
    for (const QPointer<QWidget>& ours : windows_) {
        if (!ours || !ours->isVisible() || nativeWindowOf(ours) != window) continue;
        qCWarning(lcSaver) << "another client unmapped window" << Qt::hex << window << "; mapping it again";
        XMapRaised(display_, window);
        XFlush(display_);
        return;
    }
}

void StackingGuard::scheduleCheck() {
    if (checkSoon_.isActive()) return;
    const qint64 since = sinceRaise_.elapsed();
    checkSoon_.start(since >= minimumRaiseGapMs ? 0 : int(minimumRaiseGapMs - since));
}

void StackingGuard::check() {
    checkTree();
    // Our own questions may have read events into Xlib's queue, where the socket notifier
    // cannot see them.
    if (XEventsQueued(display_, QueuedAlready) > 0) QTimer::singleShot(0, this, &StackingGuard::readEvents);
}

void StackingGuard::checkTree() {
    QSet<unsigned long> ours;
    QList<unsigned long> order; // ours, in the order to raise them
    QRegion area;
    for (const QPointer<QWidget>& window : windows_) {
        if (!window || !window->isVisible()) continue;
        const unsigned long top = topLevelOf(nativeWindowOf(window));
        if (!top) continue;
        ours.insert(top);
        order.append(top);
        area += window->frameGeometry();
    }
    if (ours.isEmpty()) return;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return;
    int lowestOurs = -1;
    int highestOurs = -1;
    int allowedAt = -1;
    bool covered = false;
    for (unsigned i = 0; i < count && !covered; ++i) {
        if (ours.contains(children[i])) {
            if (lowestOurs < 0) lowestOurs = int(i);
            highestOurs = int(i);
            continue;
        }
        if (children[i] == allowed_) {
            allowedAt = int(i);
            continue;
        }
        if (lowestOurs < 0) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
        const QRect rect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                         attributes.height + 2 * attributes.border_width);
        covered = area.intersects(rect);
        if (covered) qCDebug(lcSaver) << "window" << Qt::hex << children[i] << "came above the saver";
    }
    if (children) XFree(children);
    if (!covered) {
        // The one window let above ours must stay there.
        if (allowed_ && allowedAt >= 0 && allowedAt < highestOurs) {
            raiseAllowed();
            XFlush(display_);
        }
        return;
    }
    for (unsigned long top : order)
        XRaiseWindow(display_, top);
    raiseAllowed();
    XFlush(display_);
    for (const QPointer<QWidget>& window : windows_)
        if (window) window->raise(); // and through the window manager, for its own stacking
    ++raises_;
    sinceRaise_.restart();
}

} // namespace orbo
