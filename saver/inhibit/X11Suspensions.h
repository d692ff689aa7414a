// Which X client holds the X server's screen saver off (XScreenSaverSuspend, as video players
// do while they play). The server's answer to XScreenSaverQueryInfo does not change while a
// client suspends it (its state follows only the `xset s` timeout), so the suspensions are
// read where the server keeps them: as a "SaverSuspend" resource of the client, through the
// X-Resource extension, with the client's process id beside it. Suspensions held by this
// process (the saver holds one while it shows its picture) do not count. Without X-Resource
// the one sign left is used: the session idle past the server's own timeout while its screen
// saver stays off.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace orbo::inhibit {

struct Suspension {
    pid_t pid = 0;   // 0 when the server cannot tell
    QString program; // the process's name when it can be read, else empty
};

// The first client other than this process (ownPid) that suspends the screen saver; none
// when no other client does. Costs a round trip to the X server per client.
std::optional<Suspension> otherClientSuspension(Display* display, pid_t ownPid);

} // namespace orbo::inhibit
