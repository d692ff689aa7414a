/* x-event-log: a second X client that shows what input reaches it while the screen is locked.
 *   x-event-log X Y W H RRGGBB
 * Maps an ordinary window of one colour, gives it the input focus, prints "ready 0xID", then one
 * line per event it gets: "input key-press 38", "input button-press 1", "input motion 10 20",
 * or "other focus-in mode=1" for the rest. Input lines are what a lock must never let through.
 * Test-only: never installed. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void logEvent(const XEvent* e) {
    switch (e->type) {
    case KeyPress:
    case KeyRelease:
        printf("input key-%s %u\n", e->type == KeyPress ? "press" : "release", e->xkey.keycode);
        break;
    case ButtonPress:
    case ButtonRelease:
        printf("input button-%s %u\n", e->type == ButtonPress ? "press" : "release", e->xbutton.button);
        break;
    case MotionNotify:
        printf("input motion %d %d\n", e->xmotion.x, e->xmotion.y);
        break;
    case FocusIn:
    case FocusOut:
        printf("other focus-%s mode=%d\n", e->type == FocusIn ? "in" : "out", e->xfocus.mode);
        break;
    case EnterNotify:
    case LeaveNotify:
        printf("other %s mode=%d\n", e->type == EnterNotify ? "enter" : "leave", e->xcrossing.mode);
        break;
    default:
        return;
    }
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: x-event-log X Y W H RRGGBB\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, (unsigned)atoi(argv[3]),
                                   (unsigned)atoi(argv[4]), 0, 0, strtoul(argv[5], NULL, 16));
    XStoreName(d, w, "x-event-log");
    XSizeHints hints = {0};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, w, &hints);
    XSelectInput(d, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask);
    XMapRaised(d, w);
    for (;;) { /* wait until it is on screen, then take the focus */
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    printf("ready 0x%lx\n", w);
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        logEvent(&e);
    }
}
