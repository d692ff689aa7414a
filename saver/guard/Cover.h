// The guard's covering windows: one black override-redirect window over the whole root window of
// every X screen, created hidden at start so taking over is only a map, raise and grab. Keeps
// them on top (re-raise when another top-level is mapped or restacked, when ours is obscured,
// and on every tick), re-maps them if someone unmaps them, follows the root's size when screens
// are added (RandR), and holds the keyboard and pointer grabs.
//
// The guard and its keeper each have such a cover. The guard's is on top and keeps the keeper's
// right beneath it (partner windows below); the keeper's stands by there without raising itself
// (partner windows above, never fought over) until the guard dies, then raises itself and grabs.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orbo::guard {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct CoverWindow {
    int screen = 0;
    Window root = 0;
    Window window = 0;
};

class Cover {
public:
    Cover() = default;
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    bool open(std::string* error);
    Display* display() const { return display_; }
    int connectionFd() const { return ConnectionNumber(display_); }
    const std::vector<CoverWindow>& windows() const { return windows_; }
    // The monitors of an X screen (RandR), or the whole root when RandR cannot say.
    std::vector<Rect> monitors(int screen) const;

    void show();
    // Unmaps the windows again (a shield that is no longer needed); grabs are not touched.
    void hide();
    // Maps the windows without raising them, each directly beneath `above` (one window per X
    // screen, in screen order), and stands by: no raising until setStandby(false).
    void showBeneath(const std::vector<Window>& above);
    void setStandby(bool standby) { standby_ = standby; }
    bool covering() const { return covering_; }
    void raise();
    // The other process's cover windows, one per X screen in screen order: their events are not
    // taken for strangers' windows, and windows below are restacked right under ours on every raise.
    enum class Partner { below, above };
    void setPartnerWindows(std::vector<Window> windows, Partner place);
    std::vector<Window> windowIds() const;
    // Gives our first window the keyboard focus, so keys that come while no grab is held reach us.
    void focus();
    void releaseGrabs();
    // Asks for whichever grab is still missing; true once both are held. `reassert` asks again for
    // grabs already held, to notice one that was lost.
    bool tryGrab(bool reassert = false);
    bool grabbed() const { return keyboardGrabbed_ && pointerGrabbed_; }
    // Closes the X connection of every client whose top-level windows carry _NET_WM_PID == pid, so
    // a hung visualizer cannot keep its grabs or its windows. Returns how many windows matched.
    int closeClientsOf(pid_t pid);

    struct EventEffect {
        bool redraw = false; // exposed or resized: draw the prompt again
        bool screensChanged = false;
        bool strangerMoved = false; // another top-level was mapped, moved or restacked
    };
    // Reacts to an event that is not a key press.
    EventEffect handle(XEvent& event);
    void release();

private:
    bool isOurs(Window w) const;
    void stackBelow(Window window, Window sibling);
    void followScreens();

    Display* display_ = nullptr;
    std::vector<CoverWindow> windows_;
    Cursor blankCursor_ = 0;
    int randrEvent_ = -1;
    bool randrMonitors_ = false;
    bool covering_ = false;
    bool standby_ = false;
    std::vector<Window> partners_;
    Partner partnerPlace_ = Partner::below;
    bool keyboardGrabbed_ = false;
    bool pointerGrabbed_ = false;
};

} // namespace orbo::guard
