// Ctrl+C (SIGINT) and SIGTERM while a video is written. The first asks the render loop to
// stop: it finishes the file with the frames it has, so what was rendered stays playable.
// A second one does not wait for that: it removes the unfinished file and ends the process
// at once, so no broken file is ever left behind.
#pragma once

#include <QString>

namespace orbo::tool::StopSignals {

// Installs the handlers; `partialPath` is removed on a second signal (copied; at most
// 4095 bytes).
void install(const char* partialPath);
// Puts the default handlers back.
void uninstall();
// The signal that asked to stop, or 0.
int received();

// Installs the handlers for its lifetime.
class Scope {
public:
    explicit Scope(const QString& partialPath);
    ~Scope() { uninstall(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace orbo::tool::StopSignals
