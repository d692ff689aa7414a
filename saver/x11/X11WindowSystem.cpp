#include "saver/x11/X11WindowSystem.h"

#include "saver/SaverLog.h"
#include "saver/SessionLock.h"
#include "saver/x11/BlankingInhibitor.h"
#include "saver/x11/InputKindWatch.h"
#include "saver/x11/NativeWindow.h"
#include "saver/x11/StackingGuard.h"
#include "saver/x11/SystemBoxWatch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

namespace orbo {

namespace {

Display* qtDisplay() {
    auto* app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

WindowSystem::Screen toScreen(const QScreen* screen) {
    return {screen->name(), screen->geometry()};
}

class NoActivity : public WindowSystem::Activity {};

} // namespace

X11WindowSystem::X11WindowSystem(QObject* parent) : WindowSystem(parent), display_(qtDisplay()) {
    if (display_) {
        int event = 0, error = 0;
        hasScreenSaverExtension_ = XScreenSaverQueryExtension(display_, &event, &error);
        if (!hasScreenSaverExtension_) qCWarning(lcSaver) << "no XScreenSaver extension: idle time unknown";
        int major = 0, minor = 0;
        hasXTest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
        if (!hasXTest_) qCWarning(lcSaver) << "no XTEST extension: the system password box gets no keys";
        guard_ = std::make_unique<StackingGuard>();
        // Another client taking the focus from the kiosk counts as the application resigning
        // active at once, not only when Qt gets round to noticing.
        connect(guard_.get(), &StackingGuard::focusTaken, this,
                [this] { emit applicationActiveChanged(false); });
    } else {
        qCInfo(lcSaver) << "not on X11: no idle time, no stacking guard";
    }
    watchScreens();
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            emit applicationActiveChanged(state == Qt::ApplicationActive);
        });
}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::watchScreens() {
    if (!qGuiApp) return;
    auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &WindowSystem::screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &WindowSystem::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &WindowSystem::screensChanged);
}

std::optional<qint64> X11WindowSystem::idleMilliseconds() {
    if (!display_ || !hasScreenSaverExtension_) return std::nullopt;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), &info)) return std::nullopt;
    return qint64(info.idle);
}

std::unique_ptr<WindowSystem::InputWatch> X11WindowSystem::watchInput() {
    if (!display_) return nullptr;
    return InputKindWatch::open();
}

QPointF X11WindowSystem::pointerPosition() {
    return QCursor::pos();
}

void X11WindowSystem::hideCursor() {
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    ++cursorHides_;
}

void X11WindowSystem::showCursor() {
    QGuiApplication::restoreOverrideCursor();
    --cursorHides_;
}

void X11WindowSystem::keepCursorHidden() {
    // Qt puts the override cursor on the windows it has; one it made since (a cover, or a
    // window it replaced) shows the normal cursor until told again.
    if (cursorHides_ > 0) QGuiApplication::changeOverrideCursor(Qt::BlankCursor);
}

std::unique_ptr<WindowSystem::Activity> X11WindowSystem::beginActivity(ActivityKind kind,
                                                                       const QString& reason) {
    // Nothing puts a hidden Linux program to sleep, so the idle watch needs no activity.
    if (kind == ActivityKind::IdleWatch) return std::make_unique<NoActivity>();
    return std::make_unique<BlankingInhibitor>(display_, reason);
}

bool X11WindowSystem::grabKeyboard(QWidget* window) {
    if (!window || !window->isVisible()) return false;
    if (!display_) {
        QWindow* handle = window->windowHandle();
        return handle && handle->setKeyboardGrabEnabled(true);
    }
    const int status = XGrabKeyboard(display_, Window(nativeWindowOf(window)), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    XFlush(display_);
    if (status == GrabSuccess) keyboardWindow_ = window;
    return status == GrabSuccess;
}

bool X11WindowSystem::grabPointer(QWidget* window) {
    if (!window || !window->isVisible()) return false;
    if (!display_) {
        QWindow* handle = window->windowHandle();
        return handle && handle->setMouseGrabEnabled(true);
    }
    // Owner events: pointer input over any of our windows is reported to that window as
    // usual (Qt reads it through XInput 2), and nothing reaches another client.
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const int status = XGrabPointer(display_, Window(nativeWindowOf(window)), True, mask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    XFlush(display_);
    if (status == GrabSuccess) pointerWindow_ = window;
    return status == GrabSuccess;
}

void X11WindowSystem::releasePointer() {
    if (!display_) {
        if (pointerWindow_ && pointerWindow_->windowHandle())
            pointerWindow_->windowHandle()->setMouseGrabEnabled(false);
    } else {
        XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
    }
    pointerWindow_ = nullptr;
}

void X11WindowSystem::releaseGrabs() {
    if (!display_) {
        for (QWidget* window : {keyboardWindow_.data(), pointerWindow_.data()})
            if (window && window->windowHandle()) {
                window->windowHandle()->setKeyboardGrabEnabled(false);
                window->windowHandle()->setMouseGrabEnabled(false);
            }
    } else {
        XUngrabKeyboard(display_, CurrentTime);
        XUngrabPointer(display_, CurrentTime);
        XFlush(display_);
    }
    keyboardWindow_ = pointerWindow_ = nullptr;
}

void X11WindowSystem::setLevel(QWidget* window, Level level) {
    // The shielding level is an override-redirect window above everything: the window manager
    // cannot stack its frames over windows such as notifications that bypass it, but a window
    // of our own that bypasses it too can be raised over them. It carries the stay-on-top hint
    // (_NET_WM_STATE_ABOVE) as well, for the moment it is mapped. The other two levels are
    // ordinary managed windows, so a system dialog can come up above the saver.
    const bool shielding = level == Level::Shielding;
    Qt::WindowFlags flags = window->windowFlags();
    const bool wasBypassing = flags & Qt::X11BypassWindowManagerHint;
    flags.setFlag(Qt::WindowStaysOnTopHint, shielding);
    flags.setFlag(Qt::X11BypassWindowManagerHint, shielding);
    if (flags == window->windowFlags()) return;
    QWindow* handle = window->windowHandle();
    if (window->isVisible() && wasBypassing != shielding) {
        // The window manager takes or lets go of a window only when it is mapped again.
        const QRect geometry = window->geometry();
        window->setWindowFlags(flags);
        window->setGeometry(geometry);
        if (shielding) blackUntilDrawn(window);
        window->show();
        keepCursorHidden();
    } else if (handle) {
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
        if (shielding) blackUntilDrawn(window);
    }
}

void X11WindowSystem::blackUntilDrawn(QWidget* window) {
    // Qt's windows have no X background: from being mapped until their first frame is drawn
    // they show whatever was on the screen before, the desktop included. A shielding window
    // is black from the first moment instead (on a new screen, the picture may take a while).
    if (!display_) return;
    XSetWindowBackground(display_, Window(nativeWindowOf(window)),
                         BlackPixel(display_, DefaultScreen(display_)));
    XFlush(display_);
}

WindowSystem::Level X11WindowSystem::level(QWidget* window) const {
    return window->windowFlags() & Qt::X11BypassWindowManagerHint ? Level::Shielding : Level::Normal;
}

void X11WindowSystem::raise(QWidget* window) {
    keepCursorHidden();
    window->raise();
    if (guard_) guard_->raiseNow(window);
}

void X11WindowSystem::keepAbove(const QList<QWidget*>& windows) {
    if (guard_) guard_->protect(windows);
}

void X11WindowSystem::activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    // Qt asks for the focus with the last server time it has seen, which the server ignores
    // when another client took the focus since; a window at the shielding level (no window
    // manager to ask) takes it back at the server's current time.
    if (display_ && window->isVisible() && level(window) == Level::Shielding) {
        XSetInputFocus(display_, Window(nativeWindowOf(window)), RevertToParent, CurrentTime);
        XFlush(display_);
    }
}

void X11WindowSystem::hideApplication(QWidget* window) {
    // A hidden application on Linux is a minimised window: out of the way, and one click in
    // the task bar (or the tray's "Show Orbo Visualizer") brings it back where it was.
    window->showMinimized();
}

bool X11WindowSystem::isFullScreen(QWidget* window) const {
    return window->isFullScreen();
}

void X11WindowSystem::setFullScreen(QWidget* window, bool fullScreen) {
    if (fullScreen) {
        window->showFullScreen();
    } else {
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        window->show();
    }
}

QList<WindowSystem::Screen> X11WindowSystem::screens() {
    QList<Screen> list;
    for (const QScreen* screen : QGuiApplication::screens())
        list.append(toScreen(screen));
    return list;
}

std::optional<WindowSystem::Screen> X11WindowSystem::screenOf(QWidget* window) {
    // The screen showing most of the window, as the window manager would put it full screen.
    const QRect frame = window->frameGeometry();
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = screen->geometry() & frame;
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) best = screen, bestArea = area;
    }
    if (!best && window->screen()) best = window->screen();
    if (!best) return std::nullopt;
    return toScreen(best);
}

std::optional<WindowSystem::Screen> X11WindowSystem::primaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return toScreen(screen);
}

void X11WindowSystem::watchSystemBox(bool on) {
    if (!display_) return;
    if (!boxWatch_) {
        boxWatch_ = std::make_unique<SystemBoxWatch>();
        connect(boxWatch_.get(), &SystemBoxWatch::shownChanged, this, [this](bool shown) {
            if (guard_) guard_->allowAbove(shown ? boxWatch_->top() : 0);
            emit systemBoxShownChanged(shown);
        });
    }
    boxWatch_->setWatching(on);
}

bool X11WindowSystem::systemBoxShown() const {
    return boxWatch_ && boxWatch_->client();
}

// The key is made once the user has let go of it: a key still held down on the keyboard would
// make the made press a second press of a key that is already down, which the X server drops.
// Its character depends on the modifiers and the layout it was pressed with, which may have
// changed since (Shift let go first): they are locked in for the moment the key is made, and
// the locks as they were put back afterwards.
bool X11WindowSystem::typeInSystemBox(quint32 nativeKey, quint32 nativeModifiers) {
    if (!systemBoxShown() || !hasXTest_ || !keyboardWindow_) return false;
    const Window box = boxWatch_->client();
    const unsigned modifiers = nativeModifiers & 0xff;
    const unsigned group = (nativeModifiers >> 13) & 3;
    // With the server grabbed no other client acts in between: the focus is on the box when the
    // key is made, and the keyboard is grabbed again before anyone could type or press a
    // shortcut of the desktop. A made key is handled at once, like input from a device, so it
    // goes to the focus (the box) and not to our grab.
    XGrabServer(display_);
    XkbStateRec before{};
    XkbGetState(display_, XkbUseCoreKbd, &before);
    XkbLockModifiers(display_, XkbUseCoreKbd, 0xff, modifiers);
    if (before.group != group) XkbLockGroup(display_, XkbUseCoreKbd, group);
    XSetInputFocus(display_, box, RevertToParent, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XTestFakeKeyEvent(display_, nativeKey, True, CurrentTime);
    XTestFakeKeyEvent(display_, nativeKey, False, CurrentTime);
    const int status = XGrabKeyboard(display_, Window(nativeWindowOf(keyboardWindow_)), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    XkbLockModifiers(display_, XkbUseCoreKbd, 0xff, before.locked_mods);
    if (before.group != group) XkbLockGroup(display_, XkbUseCoreKbd, before.locked_group);
    XUngrabServer(display_);
    XFlush(display_);
    if (status != GrabSuccess) {
        qCWarning(lcSaver) << "the keyboard grab could not be taken back after a key for the password box";
        keyboardWindow_ = nullptr;
        return false;
    }
    return true;
}

bool X11WindowSystem::lockNeedsSession() const {
    return sessionIsWayland();
}

void X11WindowSystem::lockSession(std::function<void(bool, const QString&)> done) {
    auto* lock = new SessionLock(this);
    lock->lock([lock, done = std::move(done)](bool locked, const QString& why) {
        lock->deleteLater();
        done(locked, why);
    });
}

QByteArray X11WindowSystem::displayName() const {
    return display_ ? QByteArray(DisplayString(display_)) : QByteArray();
}

std::unique_ptr<WindowSystem> createSessionWindowSystem() {
    return std::make_unique<X11WindowSystem>();
}

} // namespace orbo
