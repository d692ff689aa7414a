// x-test-client: small X clients for the guard tests.
//   pattern X Y W H RRGGBB            a managed window filled with one colour (the "desktop")
//   raiser X Y W H RRGGBB MS          the same with _NET_WM_STATE_ABOVE, raising itself every MS ms
//   popup X Y W H RRGGBB MS           an override-redirect window (no window manager in between, as
//                                     notification bubbles and menus are), raising itself every MS ms
//   hold-grab SECONDS                 takes the keyboard grab (retrying), holds it, lets go, exits
//   lock-group N                      locks the keyboard's layout group N (0-3): a layout switch
//   keys KEYCODE...                   presses and releases each key by its keycode (XTEST), so the
//                                     layout in force decides what it types (xdotool picks keys
//                                     by keysym and switches the layout group back to find them)
//   sample X Y RRGGBB COUNT MS        reads the root's pixel at X,Y COUNT times, MS apart, and prints
//                                     "frames=N shown=K longest=L": how often, and how many frames
//                                     in a row at most, the colour was on screen
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

unsigned long parseColour(const char* hex) {
    return std::strtoul(hex, nullptr, 16);
}

enum class Kind { pattern, raiser, popup };

Window makeWindow(Display* d, int x, int y, int w, int h, unsigned long rgb, Kind kind) {
    Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, rgb);
    const bool above = kind != Kind::pattern;
    XStoreName(d, window, above ? "x-test-raiser" : "x-test-pattern");
    if (kind == Kind::popup) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        XChangeWindowAttributes(d, window, CWOverrideRedirect, &attrs);
    }
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, window, &hints);
    if (above) {
        Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        Atom stateAbove = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(d, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&stateAbove), 1);
    }
    XMapRaised(d, window);
    XSync(d, False);
    std::printf("window 0x%lx\n", window);
    std::fflush(stdout);
    return window;
}

int pattern(Display* d, char** a, Kind kind) {
    const bool raiser = kind != Kind::pattern;
    Window window = makeWindow(d, std::atoi(a[0]), std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]),
                               parseColour(a[4]), kind);
    int everyMs = raiser ? std::atoi(a[5]) : 0;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        if (raiser) {
            XRaiseWindow(d, window);
            XFlush(d);
            usleep(static_cast<useconds_t>(everyMs) * 1000);
        } else {
            sleep(1);
        }
    }
}

int holdGrab(Display* d, int seconds) {
    while (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
           GrabSuccess)
        usleep(50000);
    std::puts("grabbed");
    std::fflush(stdout);
    sleep(static_cast<unsigned>(seconds));
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    std::puts("released");
    std::fflush(stdout);
    return 0;
}

int lockGroup(Display* d, int group) {
    if (!XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(group))) return 1;
    XSync(d, False);
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    std::printf("group %d\n", state.group);
    return state.group == group ? 0 : 1;
}

int pressKeys(Display* d, int count, char** codes) {
    for (int i = 0; i < count; ++i) {
        auto keycode = static_cast<unsigned>(std::atoi(codes[i]));
        XTestFakeKeyEvent(d, keycode, True, CurrentTime);
        XTestFakeKeyEvent(d, keycode, False, CurrentTime);
        XSync(d, False);
        usleep(30000);
    }
    return 0;
}

int sample(Display* d, char** a) {
    int x = std::atoi(a[0]), y = std::atoi(a[1]);
    unsigned long want = parseColour(a[2]);
    int count = std::atoi(a[3]), everyMs = std::atoi(a[4]);
    int shown = 0, run = 0, longest = 0;
    for (int i = 0; i < count; ++i) {
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image) XDestroyImage(image);
        if (pixel == want) {
            ++shown;
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
        usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    std::printf("frames=%d shown=%d longest=%d\n", count, shown, longest);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d || argc < 2) {
        std::fprintf(stderr, "usage: see the top of XTestClient.cpp\n");
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "pattern" && argc == 7) return pattern(d, argv + 2, Kind::pattern);
    if (mode == "raiser" && argc == 8) return pattern(d, argv + 2, Kind::raiser);
    if (mode == "popup" && argc == 8) return pattern(d, argv + 2, Kind::popup);
    if (mode == "hold-grab" && argc == 3) return holdGrab(d, std::atoi(argv[2]));
    if (mode == "lock-group" && argc == 3) return lockGroup(d, std::atoi(argv[2]));
    if (mode == "keys" && argc >= 3) return pressKeys(d, argc - 2, argv + 2);
    if (mode == "sample" && argc == 7) return sample(d, argv + 2);
    std::fprintf(stderr, "x-test-client: bad arguments\n");
    return 2;
}
