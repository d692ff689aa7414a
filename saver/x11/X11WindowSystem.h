// The screen saver's window-system calls on X11: idle time from the XScreenSaver extension and
// the kinds of input from XInput 2 raw events, grabs with XGrabKeyboard/XGrabPointer on Qt's
// own connection, stay-on-top through _NET_WM_STATE_ABOVE plus a stacking guard that raises
// the saver's windows again, blanking held off over D-Bus and XScreenSaverSuspend, the system's
// password box found by its class and given its keys through XTest while the keyboard stays
// grabbed. Off X11 (no xcb platform) it does what Qt alone can: no idle time, Qt's grabs, no
// stacking guard, no password box. On a Wayland session the lock is the session's.
#pragma once

#include "saver/WindowSystem.h"

#include <QHash>
#include <QPointer>
#include <memory>

typedef struct _XDisplay Display;

namespace orbo {

class StackingGuard;
class SystemBoxWatch;

class X11WindowSystem : public WindowSystem {
    Q_OBJECT
public:
    explicit X11WindowSystem(QObject* parent = nullptr);
    ~X11WindowSystem() override;

    // Qt's X connection, or none off X11.
    Display* display() const { return display_; }

    std::optional<qint64> idleMilliseconds() override;
    std::unique_ptr<InputWatch> watchInput() override;
    QPointF pointerPosition() override;
    void hideCursor() override;
    void showCursor() override;
    std::unique_ptr<Activity> beginActivity(ActivityKind kind, const QString& reason) override;
    bool grabKeyboard(QWidget* window) override;
    bool grabPointer(QWidget* window) override;
    void releasePointer() override;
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
    void watchSystemBox(bool on) override;
    bool systemBoxShown() const override;
    bool typeInSystemBox(quint32 nativeKey, quint32 nativeModifiers) override;
    bool lockNeedsSession() const override;
    void lockSession(std::function<void(bool, const QString&)> done) override;
    QByteArray displayName() const override;

private:
    void watchScreens();
    void keepCursorHidden();
    void blackUntilDrawn(QWidget* window);

    Display* display_ = nullptr;
    bool hasScreenSaverExtension_ = false;
    int cursorHides_ = 0;
    bool hasXTest_ = false;
    std::unique_ptr<StackingGuard> guard_;
    std::unique_ptr<SystemBoxWatch> boxWatch_;
    QPointer<QWidget> keyboardWindow_;
    QPointer<QWidget> pointerWindow_;
};

} // namespace orbo
