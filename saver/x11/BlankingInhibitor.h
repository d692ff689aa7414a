// Holds off screen blanking and power saving while the saver shows its picture: asks the
// desktop's screen saver service on the session bus (org.freedesktop.ScreenSaver Inhibit /
// UnInhibit) when there is a bus, and suspends the X server's own blanking and DPMS
// (XScreenSaverSuspend, undone by the server if we vanish). No session bus is no error.
#pragma once

#include "saver/WindowSystem.h"

#include <memory>

typedef struct _XDisplay Display;

namespace orbo {

class BlankingInhibitor : public WindowSystem::Activity {
public:
    BlankingInhibitor(Display* display, const QString& reason);
    ~BlankingInhibitor() override;

    // Shared with a D-Bus answer that may arrive after the activity has ended.
    struct Cookie {
        bool ended = false;
        std::optional<uint> value;
    };

private:
    Display* display_;
    bool suspended_ = false;
    std::shared_ptr<Cookie> cookie_;
};

} // namespace orbo
