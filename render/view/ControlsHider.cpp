#include "render/view/ControlsHider.h"

namespace orbo {

ControlsHider::ControlsHider(DelayedTasks& tasks, QObject* parent)
    : QObject(parent), tasks_(tasks), lastMove_(tasks.now()) {}

ControlsHider::~ControlsHider() = default;

void ControlsHider::pokeControls() {
    lastMove_ = tasks_.now();
    if (!showControls_) setShowControls(true);
    schedule(hideDelay);
}

void ControlsHider::pokeAgain() {
    schedule(recheckInterval);
}

void ControlsHider::hideNow() {
    work_.reset();
    if (showControls_) setShowControls(false);
}

void ControlsHider::setInUse(bool inUse) {
    const bool ended = inUse_ && !inUse;
    inUse_ = inUse;
    if (ended && showControls_) pokeControls(); // as if the mouse had just moved
}

void ControlsHider::schedule(double seconds) {
    // Cancelling the old check and scheduling the new one happen in the same turn, so a
    // cancelled check never runs.
    work_.reset();
    work_ = tasks_.after(seconds, [this] { hideCheck(); });
}

void ControlsHider::hideCheck() {
    if (inUse_ || (panelHover_ && tasks_.now() - lastMove_ < hoverGrace)) {
        pokeAgain();
        return;
    }
    work_.reset(); // this check has run; none is pending now
    setShowControls(false);
}

void ControlsHider::setShowControls(bool shown) {
    showControls_ = shown;
    emit showControlsChanged(shown);
}

} // namespace orbo
