// A window system for unit tests: idle time, pointer and screens are set by the test, grabs
// can be refused, and every call is counted. Full screen and minimising go through Qt, so the
// windows' states (and the state-change reports the saver follows) are real.
#pragma once

#include "saver/WindowSystem.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace orbo {

class FakeWindowSystem : public WindowSystem {
    Q_OBJECT
public:
    using WindowSystem::WindowSystem;

    // What the test sets.
    std::optional<qint64> idle = 0;
    QPointF pointer{100, 100};
    QList<Screen> screenList{{QStringLiteral("A"), QRect(0, 0, 1920, 1080)}};
    int primaryIndex = 0;
    int refuseKeyboard = 0; // the next n keyboard grabs are refused
    int refusePointer = 0;
    // What watchInput's watch reports, and whether there is one at all.
    bool tellsInputKinds = true;
    InputKinds inputKinds;
    bool sessionIsWayland = false;
    QByteArray display; // displayName(): empty, as off X11
    std::optional<std::pair<bool, QString>> sessionLockAnswer{{true, QString()}}; // none: no answer

    // What the saver did.
    int cursorHides = 0;
    int cursorShows = 0;
    int cursorDepth() const { return cursorHides - cursorShows; }
    int activitiesBegun = 0;
    int activitiesEnded = 0;
    QList<ActivityKind> liveActivities;
    QPointer<QWidget> keyboardHolder;
    QPointer<QWidget> pointerHolder;
    int keyboardAttempts = 0;
    int releases = 0;
    QList<QPointer<QWidget>> keptAbove;
    int raises = 0;
    int activations = 0;
    int hides = 0;
    bool boxWatched = false;
    bool boxAppearsWhenWatched = false;            // the agent's box is on screen as soon as it is looked for
    QList<std::pair<quint32, quint32>> typedInBox; // native key, native modifiers
    bool passFails = false;                        // the grab cannot be taken back after a key
    int sessionLocks = 0;

    void setScreens(const QList<Screen>& screens) {
        screenList = screens;
        emit screensChanged();
    }
    void setApplicationActive(bool active) { emit applicationActiveChanged(active); }
    // The agent's box comes up on screen, or goes.
    void showSystemBox(bool shown) {
        boxShown_ = shown;
        emit systemBoxShownChanged(shown);
    }

    std::optional<qint64> idleMilliseconds() override { return idle; }
    std::unique_ptr<InputWatch> watchInput() override;
    QPointF pointerPosition() override { return pointer; }
    void hideCursor() override { ++cursorHides; }
    void showCursor() override { ++cursorShows; }
    std::unique_ptr<Activity> beginActivity(ActivityKind kind, const QString& reason) override;
    bool grabKeyboard(QWidget* window) override;
    bool grabPointer(QWidget* window) override;
    void releasePointer() override { pointerHolder = nullptr; }
    void releaseGrabs() override;
    void setLevel(QWidget* window, Level level) override;
    Level level(QWidget* window) const override { return levels_.value(window, Level::Normal); }
    void raise(QWidget*) override { ++raises; }
    void keepAbove(const QList<QWidget*>& windows) override;
    void activate(QWidget*) override { ++activations; }
    void hideApplication(QWidget* window) override;
    bool isFullScreen(QWidget* window) const override { return window->isFullScreen(); }
    void setFullScreen(QWidget* window, bool fullScreen) override;
    QList<Screen> screens() override { return screenList; }
    std::optional<Screen> screenOf(QWidget* window) override;
    std::optional<Screen> primaryScreen() override;
    void watchSystemBox(bool on) override;
    bool systemBoxShown() const override { return boxWatched && boxShown_; }
    bool typeInSystemBox(quint32 nativeKey, quint32 nativeModifiers) override;
    bool lockNeedsSession() const override { return sessionIsWayland; }
    void lockSession(std::function<void(bool, const QString&)> done) override;
    QByteArray displayName() const override { return display; }

private:
    QHash<QWidget*, Level> levels_;
    bool boxShown_ = false;
};

} // namespace orbo
