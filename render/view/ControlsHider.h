// When the on-screen controls show and hide: every mouse activity shows them and restarts a
// 4 s hide check; while the pointer rests on the settings panel the check is repeated every
// 2 s, but never keeps the controls beyond 12 s after the last activity. While something of
// the controls is in use without the mouse moving (an open pop-up list or menu) they stay, and
// the 4 s start again when it ends. At most one check is pending at any time.
#pragma once

#include "render/view/DelayedTasks.h"

#include <QObject>
#include <memory>

namespace orbo {

class ControlsHider : public QObject {
    Q_OBJECT
public:
    static constexpr double hideDelay = 4.0;       // seconds after the last mouse activity
    static constexpr double recheckInterval = 2.0; // while the pointer is over the panel
    static constexpr double hoverGrace = 12.0;     // longest stay after the last activity

    // The tasks must outlive the hider.
    explicit ControlsHider(DelayedTasks& tasks, QObject* parent = nullptr);
    ~ControlsHider() override;

    bool showControls() const { return showControls_; }
    bool panelHover() const { return panelHover_; }
    bool inUse() const { return inUse_; }
    double lastMove() const { return lastMove_; }
    bool checkPending() const { return work_ != nullptr; }

    // Shows the controls and restarts the hide delay.
    void pokeControls();
    // Replaces the pending check by one after the re-check interval.
    void pokeAgain();
    // Hides the controls at once and drops the pending check (the screen saver began).
    void hideNow();
    // The pointer entered (true) or left (false) the settings panel, or the panel closed.
    void setPanelHover(bool hover) { panelHover_ = hover; }
    // A pop-up of the controls opened (true) or the last one closed (false).
    void setInUse(bool inUse);

signals:
    void showControlsChanged(bool shown);

private:
    void hideCheck();
    void schedule(double seconds);
    void setShowControls(bool shown);

    DelayedTasks& tasks_;
    bool showControls_ = false;
    bool panelHover_ = false;
    bool inUse_ = false;
    double lastMove_;
    std::unique_ptr<DelayedTasks::Task> work_;
};

} // namespace orbo
