// Whether another program holds the session's idle off, so the screen saver must not start by
// itself: an X client suspending the X server's screen saver (a film playing), or one of the
// desktop's idle inhibitors. The saver's idle check asks only once the idle time is reached;
// "Start now" never asks. The log says when such a hold begins and ends, not at every check.
//
//     saver.setIdleStartHeld([inhibitors = makeSessionIdleInhibitors()] { return inhibitors->held(); });
#pragma once

#include "saver/inhibit/SessionInhibitors.h"

#include <memory>
#include <optional>

typedef struct _XDisplay Display;

namespace orbo::inhibit {

class IdleInhibitors {
public:
    // display may be none (no X11); its suspensions are then not asked for.
    IdleInhibitors(Display* display, SessionInhibitors session, pid_t ownPid);

    // True while another program holds idle off.
    bool held();
    // Who holds it ("X client vlc (pid 4242)", "logind: mpv (Playing)"), or none.
    std::optional<QString> holder();

private:
    Display* display_;
    SessionInhibitors session_;
    pid_t ownPid_;
    std::optional<QString> lastHolder_;
};

// The inhibitors of this session: Qt's X11 display, the system and session buses.
std::unique_ptr<IdleInhibitors> makeSessionIdleInhibitors();

} // namespace orbo::inhibit
