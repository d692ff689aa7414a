#include "saver/InputGrab.h"

#include "saver/SaverLog.h"
#include "saver/WindowSystem.h"

namespace orbo {

void InputGrab::hold(QWidget* window) {
    if (!window) return;
    if (window_ != window) {
        keyboard_ = pointer_ = false;
        refusals_ = 0;
    }
    window_ = window;
    // Grabbing again is harmless while we hold a grab, and repairs one that was lost.
    keyboard_ = pointer_ = false;
    attempt();
}

void InputGrab::release() {
    retry_.reset();
    reassert_.reset();
    if (window_ && (keyboard_ || pointer_)) ws_.releaseGrabs();
    window_ = nullptr;
    keyboard_ = pointer_ = false;
    pointerFree_ = false;
}

void InputGrab::setPointerFree(bool free) {
    if (free == pointerFree_) return;
    pointerFree_ = free;
    if (free) {
        if (pointer_) ws_.releasePointer();
        pointer_ = false;
    } else if (window_) {
        attempt();
    }
}

void InputGrab::attempt() {
    if (!window_) {
        retry_.reset();
        reassert_.reset();
        return;
    }
    if (!keyboard_) keyboard_ = ws_.grabKeyboard(window_);
    if (!pointer_ && !pointerFree_) pointer_ = ws_.grabPointer(window_);
    if (keyboard_ && (pointer_ || pointerFree_)) {
        if (refusals_ > 0) qCInfo(lcSaver) << "input grab held after" << refusals_ << "refusals";
        refusals_ = 0;
        retry_.reset();
        if (!reassert_)
            reassert_ = clock_.every(reassertInterval, [this] {
                keyboard_ = pointer_ = false; // asking again is harmless while we hold them
                attempt();
            });
        return;
    }
    reassert_.reset();
    ++refusals_;
    // The first refusal and then one in fifty (every 5 s) are logged; retrying goes on.
    if (refusals_ == 1 || refusals_ % 50 == 0)
        qCWarning(lcSaver) << "input grab refused (keyboard" << (keyboard_ ? "held" : "refused")
                           << ", pointer"
                           << (pointer_       ? "held"
                               : pointerFree_ ? "free"
                                              : "refused")
                           << "), retrying every 100 ms; refusals:" << refusals_;
    if (!retry_) retry_ = clock_.every(retryInterval, [this] { attempt(); });
}

} // namespace orbo
