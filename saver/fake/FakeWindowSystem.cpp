/*
 * Gives the test double its behaviour: each override updates the public fields a test sets or
 * reads, so a test scripts failures through refuseKeyboard, refusePointer, passFails and
 * sessionLockAnswer, then checks counts and holders. Activities and input watches are small
 * objects that hold a reference to the fake, so they must not outlive it. An activity stays in
 * liveActivities from its construction to its destruction. The system box counts as shown only
 * while it is watched, and a level change across Shielding drops the grabs on that window, as X11
 * would.
 */
#include "saver/fake/FakeWindowSystem.h"

#include <QWidget>
#include <utility>

namespace orbo {

namespace {
// Counts itself begun on construction and ended on destruction; removeOne drops one matching
// entry, so two live activities of the same kind are tracked separately.
class FakeActivity : public WindowSystem::Activity {
public:
    FakeActivity(FakeWindowSystem& ws, WindowSystem::ActivityKind kind) : ws_(ws), kind_(kind) {
        ++ws_.activitiesBegun;
        ws_.liveActivities.append(kind_);
    }
    ~FakeActivity() override {
        ++ws_.activitiesEnded;
        ws_.liveActivities.removeOne(kind_);
    }

private:
    FakeWindowSystem& ws_;
    WindowSystem::ActivityKind kind_;
};
class FakeInputWatch : public WindowSystem::InputWatch {
public:
    explicit FakeInputWatch(FakeWindowSystem& ws) : ws_(ws) {}
    // Each take hands back what the test put into inputKinds and empties it, so a second take with
    // no new input reports no kinds.
    WindowSystem::InputKinds take() override { return std::exchange(ws_.inputKinds, {}); }

private:
    FakeWindowSystem& ws_;
};
} // namespace

std::unique_ptr<WindowSystem::InputWatch> FakeWindowSystem::watchInput() {
    // With tellsInputKinds false the fake acts as a window system that cannot report input kinds,
    // and it returns no watch.
    if (!tellsInputKinds) return nullptr;
    return std::make_unique<FakeInputWatch>(*this);
}

// Switching the watch off also forgets a shown box, so turning it on again shows the box only
// through boxAppearsWhenWatched or showSystemBox.
void FakeWindowSystem::watchSystemBox(bool on) {
    boxWatched = on;
    if (!on)
        boxShown_ = false;
    else if (boxAppearsWhenWatched && !boxShown_)
        showSystemBox(true);
}

// Keys reach the box only while it is shown and a window holds the keyboard; with passFails the
// first key is recorded, the grab is lost and false comes back, so every later key is refused.
bool FakeWindowSystem::typeInSystemBox(quint32 nativeKey, quint32 nativeModifiers) {
    if (!systemBoxShown() || !keyboardHolder) return false;
    typedInBox.append({nativeKey, nativeModifiers});
    if (passFails) keyboardHolder = nullptr;
    return !passFails;
}

void FakeWindowSystem::lockSession(std::function<void(bool, const QString&)> done) {
    ++sessionLocks;
    // With sessionLockAnswer empty, done is never called, like a session that never answers;
    // otherwise done runs before lockSession returns.
    if (sessionLockAnswer) done(sessionLockAnswer->first, sessionLockAnswer->second);
}

std::unique_ptr<WindowSystem::Activity> FakeWindowSystem::beginActivity(ActivityKind kind, const QString&) {
    return std::make_unique<FakeActivity>(*this, kind);
}

bool FakeWindowSystem::grabKeyboard(QWidget* window) {
    ++keyboardAttempts;
    // For example, refuseKeyboard = 2 makes the first two grabs fail and the third succeed, while
    // keyboardAttempts counts all three.
    if (refuseKeyboard > 0) {
        --refuseKeyboard;
        return false;
    }
    keyboardHolder = window;
    return true;
}

bool FakeWindowSystem::grabPointer(QWidget* window) {
    if (refusePointer > 0) {
        --refusePointer;
        return false;
    }
    pointerHolder = window;
    return true;
}

void FakeWindowSystem::releaseGrabs() {
    ++releases;
    keyboardHolder = pointerHolder = nullptr;
}

void FakeWindowSystem::setLevel(QWidget* window, Level level) {
    // On X11 a window moves into or out of the shielding level by being made anew, and the X
    // server drops any grab held on the old one.
    const bool wasShielding = levels_.value(window, Level::Normal) == Level::Shielding;
    if (wasShielding != (level == Level::Shielding)) {
        if (keyboardHolder == window) keyboardHolder = nullptr;
        if (pointerHolder == window) pointerHolder = nullptr;
    }
    levels_[window] = level;
}

void FakeWindowSystem::keepAbove(const QList<QWidget*>& windows) {
    keptAbove.clear();
    for (QWidget* window : windows)
        keptAbove.append(window);
}

void FakeWindowSystem::hideApplication(QWidget* window) {
    ++hides;
    window->showMinimized();
}

void FakeWindowSystem::setFullScreen(QWidget* window, bool fullScreen) {
    Qt::WindowStates states = window->windowState();
    states.setFlag(Qt::WindowFullScreen, fullScreen);
    window->setWindowState(states);
}

std::optional<WindowSystem::Screen> FakeWindowSystem::screenOf(QWidget* window) {
    // A window belongs to the first screen that contains its centre; a window whose centre lies
    // outside every screen has no screen.
    const QPoint centre = window->geometry().center();
    for (const Screen& screen : screenList)
        if (screen.geometry.contains(centre)) return screen;
    return std::nullopt;
}

std::optional<WindowSystem::Screen> FakeWindowSystem::primaryScreen() {
    // An index outside screenList, such as -1, means there is no primary screen.
    if (primaryIndex < 0 || primaryIndex >= screenList.size()) return std::nullopt;
    return screenList[primaryIndex];
}

} // namespace orbo
