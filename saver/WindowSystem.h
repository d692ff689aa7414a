// The window-system calls the screen saver makes, behind one small interface: idle time and
// the kinds of input, pointer, cursor, keeping the display awake, input grabs, window levels
// and raising, screens, full screen, the system's password box, and locking the session. The
// X11 implementation lives in saver/x11, a scriptable fake in saver/fake.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orbo {

class WindowSystem : public QObject {
    Q_OBJECT
public:
    struct Screen {
        QString name;
        QRect geometry; // logical pixels, in the virtual desktop
        bool operator==(const Screen&) const = default;
    };

    // How high a window sits. Shielding is the saver's level: above every other window, and
    // taken back whenever something else comes on top. ModalPanel lets a system dialog above.
    enum class Level { Normal, ModalPanel, Shielding };

    // What a held activity keeps going: the idle watch (nothing to hold on Linux), or the
    // picture on screen (screen blanking and power saving are held off).
    enum class ActivityKind { IdleWatch, Showing };
    class Activity {
    public:
        virtual ~Activity() = default; // ends the activity
    };

    using QObject::QObject;

    // Milliseconds since the last input anywhere in the session; none when it cannot be known.
    virtual std::optional<qint64> idleMilliseconds() = 0;

    // What input came, wherever it went (another program's window included), since the last
    // take(): the activity poll tells a jitter of the mouse from a key or a click with it.
    struct InputKinds {
        bool presses = false; // a key or a mouse button went down (the wheel included)
        bool motion = false;  // the pointer moved
    };
    class InputWatch {
    public:
        virtual ~InputWatch() = default; // stops watching
        virtual InputKinds take() = 0;
    };
    // None when this window system cannot tell kinds of input apart.
    virtual std::unique_ptr<InputWatch> watchInput() = 0;
    // The pointer in logical pixels of the virtual desktop.
    virtual QPointF pointerPosition() = 0;

    // Each hide needs one show.
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;

    virtual std::unique_ptr<Activity> beginActivity(ActivityKind kind, const QString& reason) = 0;

    // One attempt each; false when another client holds the device or the window is not
    // viewable yet. The caller retries.
    virtual bool grabKeyboard(QWidget* window) = 0;
    virtual bool grabPointer(QWidget* window) = 0;
    virtual void releasePointer() = 0;
    virtual void releaseGrabs() = 0;

    virtual void setLevel(QWidget* window, Level level) = 0;
    virtual Level level(QWidget* window) const = 0;
    // Brings the window to the front of its level.
    virtual void raise(QWidget* window) = 0;
    // Keeps these windows above everything else: they are raised again whenever another
    // window is mapped or restacked above them. An empty list ends the watch.
    virtual void keepAbove(const QList<QWidget*>& windows) = 0;

    // Brings the application forward and gives the window the keyboard (unhide + activate).
    virtual void activate(QWidget* window) = 0;
    // Gets the application out of the way after the saver; the window stays reachable.
    virtual void hideApplication(QWidget* window) = 0;

    virtual bool isFullScreen(QWidget* window) const = 0;
    virtual void setFullScreen(QWidget* window, bool fullScreen) = 0;

    virtual QList<Screen> screens() = 0;
    // The screen showing most of the window; none when it is on no screen.
    virtual std::optional<Screen> screenOf(QWidget* window) = 0;
    virtual std::optional<Screen> primaryScreen() = 0;

    // The system's password box (the window of the session's authentication agent) over the
    // locked saver. While watched, the box's window is looked for among the windows on screen
    // (by what it is, never as just any window that appears); once shown it alone stands above
    // the windows kept above, and has the input focus. systemBoxShownChanged reports it.
    virtual void watchSystemBox(bool on) = 0;
    virtual bool systemBoxShown() const = 0;
    // Types one key (pressed and released, by its native code) into the shown box, with the
    // modifiers and layout (native state) it was pressed with, while the keyboard stays grabbed
    // here, so that the desktop and other programs never see it. False when no box is shown,
    // no grab is held, or the grab could not be taken back afterwards.
    virtual bool typeInSystemBox(quint32 nativeKey, quint32 nativeModifiers) = 0;

    // True when grabs and stacking here bind only some of the session's programs (X11 through
    // XWayland on a Wayland session): a lock must then come from the session itself.
    virtual bool lockNeedsSession() const = 0;
    // Asks the session to lock its screen; `done` runs later, once.
    virtual void lockSession(std::function<void(bool locked, const QString& why)> done) = 0;

    // The X display this program's windows are on, as a helper that must cover the same screens
    // opens it (a DISPLAY value); empty where there is none (not on X11).
    virtual QByteArray displayName() const = 0;

signals:
    // A screen appeared, vanished, or changed its geometry.
    void screensChanged();
    // The application became active (true) or resigned active (false).
    void applicationActiveChanged(bool active);
    void systemBoxShownChanged(bool shown);
};

// The window system of this session: X11 when the application runs on xcb, else one that can
// do only what Qt itself offers (no idle time, no grabs).
std::unique_ptr<WindowSystem> createSessionWindowSystem();

} // namespace orbo
