/* orbo-x11-probe: a second X client for the saver's end-to-end checks.
 *   grab-keyboard          try XGrabKeyboard on the root window; prints "grabbed" or "refused"
 *   cursor-blank           prints "blank" when the cursor on screen shows no pixel, else "visible"
 *   idle                   prints the XScreenSaver idle time in milliseconds
 *   raise-over MS          maps an override-redirect window over the whole screen, raises it,
 *                          and prints the milliseconds until another window is above it again
 *                          (or "still-on-top" after MS)
 * Test-only: never installed. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int grabKeyboard(Display* d) {
    int status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    printf("%s\n", status == GrabSuccess ? "grabbed" : "refused");
    if (status == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    return 0;
}

static int cursorBlank(Display* d) {
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (!image) return 2;
    int lit = 0;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) & 0xff) lit = 1;
    printf("%s\n", lit ? "visible" : "blank");
    XFree(image);
    return 0;
}

static int idle(Display* d) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) return 2;
    printf("%lu\n", info->idle);
    XFree(info);
    return 0;
}

/* Index of w among the root's children (bottom to top), or -1. */
static int stackIndex(Display* d, Window w, unsigned* count) {
    Window root, parent, *children = NULL;
    int index = -1;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, count)) return -1;
    for (unsigned i = 0; i < *count; ++i)
        if (children[i] == w) index = (int)i;
    if (children) XFree(children);
    return index;
}

static int raiseOver(Display* d, int limitMs) {
    int screen = DefaultScreen(d);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(d, screen);
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen),
                             0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                             &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    double start = nowMs();
    while (nowMs() - start < limitMs) {
        unsigned count = 0;
        int index = stackIndex(d, w, &count);
        if (index >= 0 && (unsigned)index + 1 < count) {
            printf("%.0f\n", nowMs() - start);
            return 0;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    printf("still-on-top\n");
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: orbo-x11-probe grab-keyboard|cursor-blank|idle|raise-over MS\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cannot open display\n");
        return 2;
    }
    int rc = 2;
    if (!strcmp(argv[1], "grab-keyboard"))
        rc = grabKeyboard(d);
    else if (!strcmp(argv[1], "cursor-blank"))
        rc = cursorBlank(d);
    else if (!strcmp(argv[1], "idle"))
        rc = idle(d);
    else if (!strcmp(argv[1], "raise-over") && argc > 2)
        rc = raiseOver(d, atoi(argv[2]));
    XCloseDisplay(d);
    return rc;
}
