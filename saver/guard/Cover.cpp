// X11 side of the lock guard's cover: windows, stacking, grabs, screens, and closing a hung parent.
#include "saver/guard/Cover.h"

#include "saver/guard/GuardLog.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>

namespace orbo::guard {
namespace {

// Errors about windows that vanished while we looked at them are expected; Xlib's default
// handler would end the process, and with it the lock.
int ignoreXError(Display* display, XErrorEvent* error) {
    // The buffer is zero-filled and its size passed, so a long error text is cut short rather than
    // overrunning it.
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    logLine("X error ignored: %s (request %d)", text, error->request_code);
    return 0;
}

// Builds a cursor from a 1x1 bitmap whose only bit is clear, used as both image and mask, so no
// pixel is drawn; the pixmap can be freed once the cursor exists.
Cursor makeBlankCursor(Display* display, Window window) {
    static const char empty[1] = {0};
    Pixmap pixels = XCreateBitmapFromData(display, window, empty, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, pixels, pixels, &black, &black, 0, 0);
    XFreePixmap(display, pixels);
    return cursor;
}

// The root's size placed at the origin; it sizes the cover windows and stands in as the single
// monitor when RandR reports none.
Rect rootRect(Display* display, Window root) {
    Window ignored;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, root, &ignored, &x, &y, &width, &height, &border, &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

} // namespace

Cover::~Cover() {
    release();
}

// Builds one black, override-redirect window per X screen, sized to its root and given the blank
// cursor, left unmapped until show or showBeneath; the root subscriptions feed handle with screen
// changes and other programs' windows.
bool Cover::open(std::string* error) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        *error = "cannot open the X display";
        return false;
    }
    // The handler is process-wide and is installed before any request that could fail.
    XSetErrorHandler(ignoreXError);
    int randrError = 0, major = 0, minor = 0;
    // RandR 1.5 or later is needed for XRRGetMonitors; without RandR, randrEvent_ is -1, which
    // turns its events off in open and handle.
    if (XRRQueryExtension(display_, &randrEvent_, &randrError) && XRRQueryVersion(display_, &major, &minor))
        randrMonitors_ = major > 1 || (major == 1 && minor >= 5);
    else
        randrEvent_ = -1;

    for (int screen = 0; screen < ScreenCount(display_); ++screen) {
        Window root = RootWindow(display_, screen);
        Rect size = rootRect(display_, root);
        XSetWindowAttributes attrs{};
        // override_redirect keeps the window manager from framing, moving or restacking the cover.
        attrs.override_redirect = True;
        attrs.background_pixel = BlackPixel(display_, screen);
        attrs.event_mask = ExposureMask | KeyPressMask | VisibilityChangeMask | StructureNotifyMask;
        Window window =
            XCreateWindow(display_, root, 0, 0, size.width, size.height, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
        XStoreName(display_, window, "orbo-lock-guard");
        // One blank cursor, made against the first window, serves every screen's window.
        if (!blankCursor_) blankCursor_ = makeBlankCursor(display_, window);
        XDefineCursor(display_, window, blankCursor_);
        // Other top-levels being mapped or restacked, and the root's own size.
        XSelectInput(display_, root, SubstructureNotifyMask | StructureNotifyMask);
        if (randrEvent_ >= 0) XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
        windows_.push_back({screen, root, window});
    }
    // XSync waits until the server has processed every request, so errors from creating the
    // windows are logged before open returns.
    XSync(display_, False);
    return true;
}

std::vector<Rect> Cover::monitors(int screen) const {
    Window root = RootWindow(display_, screen);
    std::vector<Rect> out;
    if (randrMonitors_) {
        int count = 0;
        // The True argument asks for active monitors only; if RandR is absent or lists none, the
        // whole root stands as one monitor.
        if (XRRMonitorInfo* info = XRRGetMonitors(display_, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
            XRRFreeMonitors(info);
        }
    }
    if (out.empty()) out.push_back(rootRect(display_, root));
    return out;
}

// followScreens resizes and restacks before mapping, so each window appears at its root's current
// size; XMapRaised puts it above its siblings.
void Cover::show() {
    covering_ = true;
    followScreens();
    for (const CoverWindow& w : windows_)
        XMapRaised(display_, w.window);
    XSync(display_, False);
}

// Only unmaps: the windows, cursor and grabs remain, and standby_ is left as it was.
void Cover::hide() {
    covering_ = false;
    for (const CoverWindow& w : windows_)
        XUnmapWindow(display_, w.window);
    XSync(display_, False);
}

// Each cover window is stacked directly below the window at the same index in above, so that
// window stays on top; screens past the end of above are mapped where they stand, and standby_
// then keeps raise from lifting them.
void Cover::showBeneath(const std::vector<Window>& above) {
    covering_ = standby_ = true;
    followScreens();
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (i < above.size()) stackBelow(windows_[i].window, above[i]);
        XMapWindow(display_, windows_[i].window);
    }
    XSync(display_, False);
}

void Cover::raise() {
    if (!covering_ || standby_) return;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        Window own = windows_[i].window;
        bool partner = i < partners_.size();
        // With partners above, each cover goes just under its partner; with partners below, the
        // cover is raised and the partner put just under it; screens without a partner are simply
        // raised.
        if (partner && partnerPlace_ == Partner::above)
            stackBelow(own, partners_[i]); // the top but for the guard's window
        else
            XRaiseWindow(display_, own);
        if (partner && partnerPlace_ == Partner::below) stackBelow(partners_[i], own);
    }
    // XFlush only sends the requests without waiting, since raise runs on many stacking events.
    XFlush(display_);
}

void Cover::setPartnerWindows(std::vector<Window> windows, Partner place) {
    partners_ = std::move(windows);
    partnerPlace_ = place;
    raise();
}

std::vector<Window> Cover::windowIds() const {
    std::vector<Window> ids;
    for (const CoverWindow& w : windows_)
        ids.push_back(w.window);
    return ids;
}

void Cover::focus() {
    if (!covering_ || windows_.empty()) return;
    // Focus goes to the first screen's window; RevertToPointerRoot decides where focus falls if
    // that window stops being viewable.
    XSetInputFocus(display_, windows_.front().window, RevertToPointerRoot, CurrentTime);
    XFlush(display_);
}

void Cover::releaseGrabs() {
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    // XSync makes sure the server has let go of both grabs before the flags say so.
    XSync(display_, False);
    keyboardGrabbed_ = pointerGrabbed_ = false;
}

// Grabs keyboard and pointer on the first screen's window, skipping a kind already held unless
// reassert is set; the pointer grab confines nothing but shows the blank cursor.
bool Cover::tryGrab(bool reassert) {
    if (!covering_ || windows_.empty()) return false;
    Window window = windows_.front().window;
    if (!keyboardGrabbed_ || reassert)
        keyboardGrabbed_ =
            XGrabKeyboard(display_, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!pointerGrabbed_ || reassert)
        pointerGrabbed_ =
            XGrabPointer(display_, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, blankCursor_, CurrentTime) == GrabSuccess;
    return grabbed();
}

// Searches up to three levels below each root for windows whose _NET_WM_PID equals pid;
// XKillClient ends the whole connection owning each, and the count returned is of matching
// windows, not of clients.
int Cover::closeClientsOf(pid_t pid) {
    Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    std::vector<Window> matches;
    // Top-levels sit under the root, or one or two levels down inside a window manager's frames.
    auto visit = [&](auto&& self, Window window, int depth) -> void {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // Reads a single 32-bit CARDINAL; Xlib hands back format-32 data as an array of long,
        // hence the read as unsigned long.
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (format == 32 && count == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                matches.push_back(window);
            XFree(data);
        }
        if (depth == 0) return;
        Window rootOut, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, window, &rootOut, &parent, &children, &n)) return;
        for (unsigned i = 0; i < n; ++i)
            if (!isOurs(children[i])) self(self, children[i], depth - 1);
        if (children) XFree(children);
    };
    for (const CoverWindow& w : windows_)
        visit(visit, w.root, 3);
    for (Window window : matches)
        XKillClient(display_, window);
    XSync(display_, False);
    return static_cast<int>(matches.size());
}

Cover::EventEffect Cover::handle(XEvent& event) {
    EventEffect effect;
    // A RandR screen change or a root resize refits the windows and asks for a redraw; other
    // events are sorted below.
    if (randrEvent_ >= 0 && event.type == randrEvent_ + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&event);
        followScreens();
        effect.redraw = effect.screensChanged = true;
        return effect;
    }
    switch (event.type) {
    case Expose:
        // Only the last Expose of a series (count 0) asks for a redraw, so one series causes one
        // redraw.
        effect.redraw = event.xexpose.count == 0;
        break;
    case ConfigureNotify:
        // window == event marks a notice about the selected window itself, here the root; notices
        // about its children arrive through SubstructureNotify with event set to the root.
        if (event.xconfigure.window == event.xconfigure.event && !isOurs(event.xconfigure.window)) {
            XRRUpdateConfiguration(&event); // the root itself changed size
            followScreens();
            effect.redraw = effect.screensChanged = true;
        } else if (!isOurs(event.xconfigure.window)) {
            raise(); // another top-level moved or was restacked, perhaps above us
            effect.strangerMoved = true;
        }
        break;
    case MapNotify:
        if (!isOurs(event.xmap.window)) {
            raise();
            effect.strangerMoved = true;
        }
        break;
    case VisibilityNotify:
        // Any partly or fully obscured state triggers a raise.
        if (event.xvisibility.state != VisibilityUnobscured) raise();
        break;
    case UnmapNotify:
        // event == window keeps to the notice the window sends about itself, so the same unmap is
        // not handled again from the root's substructure notice.
        if (covering_ && isOurs(event.xunmap.window) && event.xunmap.event == event.xunmap.window) {
            logLine("a cover window was unmapped by someone else; mapping it again");
            if (standby_)
                XMapWindow(display_, event.xunmap.window); // where it was: beneath the guard's
            else
                XMapRaised(display_, event.xunmap.window);
            keyboardGrabbed_ = pointerGrabbed_ = false; // grabs end when their window stops being viewable
        }
        break;
    default:
        break;
    }
    return effect;
}

// Ungrabs, destroys the windows and cursor, and closes the display; display_ set to null makes a
// second call, such as from the destructor, do nothing.
void Cover::release() {
    if (!display_) return;
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    for (const CoverWindow& w : windows_)
        XDestroyWindow(display_, w.window);
    if (blankCursor_) XFreeCursor(display_, blankCursor_);
    XCloseDisplay(display_);
    display_ = nullptr;
    windows_.clear();
}

// X accepts a sibling only when both windows share a parent; any error from this request goes to
// the logging handler.
void Cover::stackBelow(Window window, Window sibling) {
    XWindowChanges place{};
    place.sibling = sibling;
    place.stack_mode = Below;
    XConfigureWindow(display_, window, CWSibling | CWStackMode, &place);
}

// Both cover and partner windows count as ours, so events about either never set strangerMoved.
bool Cover::isOurs(Window w) const {
    for (const CoverWindow& c : windows_)
        if (c.window == w) return true;
    return std::find(partners_.begin(), partners_.end(), w) != partners_.end();
}

// Fits each cover window to its root's current size, then raise restores the stacking.
void Cover::followScreens() {
    for (const CoverWindow& w : windows_) {
        Rect size = rootRect(display_, w.root);
        XMoveResizeWindow(display_, w.window, 0, 0, size.width, size.height);
    }
    raise();
}

} // namespace orbo::guard
