// The screen saver's window-system calls on X11: idle time from the XScreenSaver extension,
// grabs with XGrabKeyboard/XGrabPointer on Qt's own connection, stay-on-top through
// _NET_WM_STATE_ABOVE plus a stacking guard that raises the saver's windows again, blanking
// held off over D-Bus and XScreenSaverSuspend. Off X11 (no xcb platform) it does what Qt alone
// can: no idle time, Qt's grabs, no stacking guard.
#pragma once

#include "saver/WindowSystem.h"

#include <QHash>
#include <QPointer>
#include <memory>

typedef struct _XDisplay Display;

namespace orbo {

class StackingGuard;

class X11WindowSystem : public WindowSystem {
    Q_OBJECT
public:
    explicit X11WindowSystem(QObject* parent = nullptr);
    ~X11WindowSystem() override;

    // Qt's X connection, or none off X11.
    Display* display() const { return display_; }

    std::optional<qint64> idleMilliseconds() override;
    QPointF pointerPosition() override;
    void hideCursor() override;
    void showCursor() override;
    std::unique_ptr<Activity> beginActivity(ActivityKind kind, const QString& reason) override;
    bool grabKeyboard(QWidget* window) override;
    bool grabPointer(QWidget* window) override;
    void releaseGrabs() override;
    void setLevel(QWidget* window, Level level) override;
    Level level(QWidget* window) const override;
    void raise(QWidget* window) override;
    void keepAbove(const QList<QWidget*>& windows) override;
    void activate(QWidget* window) override;
    void hideApplication(QWidget* window) override;
    bool isFullScreen(QWidget* window) const override;
    void setFullScreen(QWidget* window, bool fullScreen) override;
    QList<Screen> screens() override;
    std::optional<Screen> screenOf(QWidget* window) override;
    std::optional<Screen> primaryScreen() override;

private:
    void watchScreens();
    void keepCursorHidden();
    void blackUntilDrawn(QWidget* window);

    Display* display_ = nullptr;
    bool hasScreenSaverExtension_ = false;
    int cursorHides_ = 0;
    std::unique_ptr<StackingGuard> guard_;
    QPointer<QWidget> keyboardWindow_;
    QPointer<QWidget> pointerWindow_;
};

} // namespace orbo
