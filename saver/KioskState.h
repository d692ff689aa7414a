// The main window's look before the locked kiosk presentation, so that it can be given back
// exactly when the saver ends.
#pragma once

#include "saver/WindowSystem.h"

#include <QRect>
#include <Qt>

namespace orbo {

struct KioskState {
    QRect frame;           // the window's normal geometry (client area)
    Qt::WindowFlags style; // frame, title bar and buttons come from these
    WindowSystem::Level level = WindowSystem::Level::Normal;
    Qt::WindowStates behavior;   // full screen, maximised
    bool titleVisibility = true; // the in-window menu bar was shown
};

} // namespace orbo
