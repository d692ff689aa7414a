// xgrab-probe: can a second X client take the keyboard grab right now? Exits 0 and prints
// "grabbed" if it could (and lets go again), 1 and the refusal ("AlreadyGrabbed", "frozen",
// "not viewable", "invalid time") if not, 2 without a display.
#include <X11/Xlib.h>
#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::puts("no display");
        return 2;
    }
    int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const char* names[] = {"grabbed", "AlreadyGrabbed", "invalid time", "not viewable", "frozen"};
    std::puts(status >= 0 && status <= 4 ? names[status] : "refused");
    if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return status == GrabSuccess ? 0 : 1;
}
