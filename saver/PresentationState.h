// How the saver holds the screens while it runs: the main window's look before the kiosk, the
// cover windows, the delayed steps of the presentation (a new one replaces the old), whether
// covers alone hold the lock (a password but no window for the kiosk), the menu bar's
// visibility before full screen hid it, and whether the cursor is hidden.
#pragma once

#include "audio/Clock.h"
#include "saver/KioskState.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace orbo {

struct PresentationState {
    std::optional<KioskState> kiosk;
    std::vector<QPointer<QWidget>> covers; // in screen order
    std::unique_ptr<ClockTimer> presentDelay;
    std::unique_ptr<ClockTimer> focusDelay;
    std::unique_ptr<ClockTimer> kioskDelay;
    std::unique_ptr<ClockTimer> reclaimDelay;
    bool reclaimPending = false;
    bool lockCovers = false;
    bool optionsSet = false; // the kiosk's presentation options are in force
    std::optional<bool> menuBarBeforeFullScreen;
    QObject* fullScreenWatch = nullptr;
    bool cursorHidden = false;
};

} // namespace orbo
