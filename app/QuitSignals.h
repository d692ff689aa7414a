// The session's way of ending a program (SIGTERM at log-out, SIGHUP when its terminal goes,
// Ctrl-C) ends OrboDisplay the way "Quit" does: the event loop returns, so the settings and
// the window frame are written first. A second such signal ends it at once.
#pragma once

namespace orbo {

// Call once, on the main thread, with the application object made.
void quitOnTerminationSignals();

} // namespace orbo
