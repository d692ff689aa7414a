// SaverManager: how the picture takes over the screens and keeps them. Native full screen
// without a password; with one, the locked kiosk (the main window frameless over its whole
// screen, above everything, holding keyboard and pointer) with covers on the other screens.
#include "render/view/PictureScreen.h"
#include "saver/CoverWindow.h"
#include "saver/SaverInputMonitor.h"
#include "saver/SaverLog.h"
#include "saver/SaverManager.h"
#include "saver/UnlockPrompt.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <utility>

namespace orbo {

namespace {

// Reports when a top-level widget enters or leaves full screen.
class FullScreenWatch : public QObject {
public:
    using Report = std::function<void(QWidget*, bool)>;
    FullScreenWatch(Report report, QObject* parent) : QObject(parent), report_(std::move(report)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return false;
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
        const bool is = widget->windowState() & Qt::WindowFullScreen;
        if (was != is) report_(widget, is);
        return false;
    }

private:
    Report report_;
};

// Changes a shown window's flags where it stands: QWidget::setWindowFlags would hide it.
void setFlagsInPlace(QWidget* window, Qt::WindowFlags flags) {
    if (QWindow* handle = window->windowHandle()) {
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

QWidget* menuBarOf(QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    return main ? main->menuWidget() : nullptr;
}

bool insideUnlockCard(QObject* object) {
    for (; object; object = object->parent())
        if (qobject_cast<UnlockPrompt*>(object)) return true;
    return false;
}

} // namespace

SaverInputMonitor::Lock SaverManager::inputLock() {
    return {
        .engaged = [this] { return active() && locksItself(); },
        .admits = insideUnlockCard,
        .divert = [this](const QKeyEvent& key) { return unlock_.systemBoxUp && boxShield_.divert(key); },
    };
}

void SaverManager::installObservers() {
    connect(&ws_, &WindowSystem::applicationActiveChanged, this, &SaverManager::applicationActiveChanged);
    connect(&ws_, &WindowSystem::screensChanged, this, &SaverManager::screensChanged);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        shown_.fullScreenWatch = new FullScreenWatch(
            [this](QWidget* window, bool fullScreen) { windowFullScreenChanged(window, fullScreen); }, this);
        app->installEventFilter(shown_.fullScreenWatch);
    }
}

void SaverManager::applicationActiveChanged(bool nowActive) {
    if (!active()) return;
    if (!nowActive) {
        // Two reports of one loss (the X server's, then Qt's) must not push the reclaim back.
        if ((shown_.kiosk || shown_.lockCovers) && !unlock_.systemBoxUp && !shown_.reclaimPending) {
            shown_.reclaimPending = true;
            shown_.reclaimDelay = clock_.after(focusReclaimDelay, [this] {
                shown_.reclaimPending = false;
                reclaimFocus();
            });
        }
        return;
    }
    if (shown_.kiosk || shown_.lockCovers) setKioskPresentation(true);
}

void SaverManager::screensChanged() {
    QWidget* window = mainWindow();
    if (active() && shown_.kiosk && window) {
        std::optional<WindowSystem::Screen> screen = pictureScreen(window);
        if (!screen) screen = ws_.primaryScreen();
        if (!screen) return;
        window->setGeometry(screen->geometry);
        showCovers();
        if (!unlock_.systemBoxUp) reclaimFocus();
    } else if (active() && shown_.lockCovers) {
        showCovers();
        if (!unlock_.systemBoxUp) reclaimFocus();
    } else if (!shown_.covers.empty()) {
        // Covers that came with native full screen follow the screens too: a cover left on a
        // screen that vanished would land on top of the main window.
        showCovers();
    }
}

void SaverManager::windowFullScreenChanged(QWidget* window, bool fullScreen) {
    if (window != mainWindow()) return;
    // A locked screen keeps its covers until the saver ends, whatever the window does.
    if (active() && (shown_.kiosk || shown_.lockCovers)) return;
    if (fullScreen)
        showCovers();
    else
        hideCovers();
}

std::optional<WindowSystem::Screen> SaverManager::pictureScreen(QWidget* window) {
    const QString chosen = settings_.string(keys::pictureScreen);
    for (const WindowSystem::Screen& screen : ws_.screens())
        if (!chosen.isEmpty() && screen.name == chosen) return screen;
    return ws_.screenOf(window);
}

// ---- presentation ----------------------------------------------------------------------------

void SaverManager::presentWindow() {
    QWidget* window = mainWindow();
    if (!window) {
        // Without a window for the kiosk a password would lock nothing: covers hold the lock.
        if (locksItself()) lockWithCoversOnly();
        return;
    }
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    ws_.activate(window);
    ws_.raise(window);

    if (locksItself()) {
        if (ws_.isFullScreen(window)) {
            ws_.setFullScreen(window, false);
            shown_.kioskDelay = clock_.after(leaveFullScreenWait, [this] {
                if (!active()) return;
                if (QWidget* main = mainWindow())
                    enterKiosk(main);
                else
                    lockWithCoversOnly();
            });
        } else {
            enterKiosk(window);
        }
    } else {
        // Full screen shows the picture alone, as the platform's own full screen does.
        hideMenuBarForFullScreen(window);
        qCInfo(lcSaver) << "full screen";
        if (!ws_.isFullScreen(window)) {
            if (const auto screen = pictureScreen(window)) PictureScreen::moveOnto(window, screen->geometry);
            ws_.setFullScreen(window, true); // covers come with the report
        }
    }
}

void SaverManager::enterKiosk(QWidget* window) {
    if (shown_.kiosk || !window) return;
    std::optional<WindowSystem::Screen> screen = pictureScreen(window);
    if (!screen) screen = ws_.primaryScreen();
    if (!screen) {
        if (active() && locksItself()) abandonLock();
        return;
    }
    QWidget* bar = menuBarOf(window);
    const Qt::WindowStates states = window->windowState() & ~Qt::WindowMinimized;
    shown_.kiosk = KioskState{
        .frame = states & (Qt::WindowMaximized | Qt::WindowFullScreen) ? window->normalGeometry()
                                                                       : window->geometry(),
        .style = window->windowFlags(),
        .level = ws_.level(window),
        .behavior = states,
        .titleVisibility = bar ? !bar->isHidden() : true,
    };

    if (states != Qt::WindowNoState) window->setWindowState(Qt::WindowNoState);
    setFlagsInPlace(window, Qt::Window | Qt::FramelessWindowHint);
    if (bar) bar->hide();
    ws_.setLevel(window, WindowSystem::Level::Shielding);
    window->setGeometry(screen->geometry);
    window->show();
    qCInfo(lcSaver) << "kiosk on" << screen->name << screen->geometry;

    setKioskPresentation(true);
    lockGuardLocked();
    activateApplication();
    ws_.activate(window);
    ws_.raise(window);
    showCovers();
}

void SaverManager::restoreKiosk(const KioskState& saved) {
    QWidget* window = mainWindow();
    if (!window) return;
    // The level first: leaving the shielding level hands the window back to the window
    // manager; then the saved flags exactly, the menu bar, the frame and the states.
    ws_.setLevel(window, saved.level);
    setFlagsInPlace(window, saved.style);
    if (QWidget* bar = menuBarOf(window)) bar->setVisible(saved.titleVisibility);
    window->setGeometry(saved.frame);
    if (saved.behavior != Qt::WindowNoState) window->setWindowState(saved.behavior);
    window->show();
}

void SaverManager::hideMenuBarForFullScreen(QWidget* window) {
    QWidget* bar = menuBarOf(window);
    if (!bar || shown_.menuBarBeforeFullScreen) return;
    shown_.menuBarBeforeFullScreen = !bar->isHidden();
    bar->hide();
}

void SaverManager::restoreMenuBar(QWidget* window) {
    if (!shown_.menuBarBeforeFullScreen) return;
    if (QWidget* bar = window ? menuBarOf(window) : nullptr) bar->setVisible(*shown_.menuBarBeforeFullScreen);
    shown_.menuBarBeforeFullScreen.reset();
}

void SaverManager::setKioskPresentation(bool on) {
    shown_.optionsSet = on;
    if (!on) {
        grab_.release();
        ws_.keepAbove({});
        return;
    }
    QWidget* holder = shown_.kiosk ? mainWindow() : nullptr;
    if (!holder && !shown_.covers.empty()) holder = shown_.covers.front();
    grab_.hold(holder);
    ws_.keepAbove(shieldedWindows());
}

QList<QWidget*> SaverManager::shieldedWindows() const {
    QList<QWidget*> windows;
    if (shown_.kiosk)
        if (QWidget* window = mainWindow()) windows.append(window);
    windows.append(covers());
    return windows;
}

QList<QWidget*> SaverManager::covers() const {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& cover : shown_.covers)
        if (cover) windows.append(cover.data());
    return windows;
}

void SaverManager::lockWithCoversOnly() {
    shown_.lockCovers = true;
    showCovers();
    if (shown_.covers.empty()) {
        abandonLock();
        return;
    }
    qCWarning(lcSaver) << "no window for the kiosk; covers on" << shown_.covers.size()
                       << "screens hold the lock";
    setKioskPresentation(true);
    lockGuardLocked();
}

void SaverManager::abandonLock() {
    qCWarning(lcSaver) << "no screen to show the saver on; the screen is not locked";
    setNotice(
        QStringLiteral("Could not cover the screen (no screen to show the screen saver on), so the screen "
                       "saver just ended."));
    stop();
}

void SaverManager::reclaimFocus() {
    if (!unlock_.systemBoxUp) boxShield_.lower(); // the box's question is over: nothing comes above us now
    if (!active() || (!shown_.kiosk && !shown_.lockCovers) || unlock_.systemBoxUp) return;
    QWidget* window = shown_.kiosk ? mainWindow() : nullptr;
    if (shown_.kiosk && !window) return;
    // The levels first: a window that changes level is made anew on X11, and a grab taken on
    // the old one would be gone with it.
    if (window) ws_.setLevel(window, WindowSystem::Level::Shielding);
    for (QWidget* cover : covers())
        ws_.setLevel(cover, WindowSystem::Level::Shielding);
    setKioskPresentation(true);
    if (window) {
        ws_.activate(window);
        ws_.raise(window);
    }
    for (QWidget* cover : covers())
        ws_.raise(cover);
    if (promptShown()) card_.askForFocus();
}

void SaverManager::shieldSystemBox() {
    boxShield_.raise();
}

// The agent never showed its box (none runs where we can see it, or it is too slow): the
// question is withdrawn and the screen stays locked, saying why; the next input offers the card.
void SaverManager::systemBoxNeverShown() {
    if (!unlock_.systemBoxUp) return;
    dropSystemBox();
    setAuthenticating(false);
    unlock_.systemBoxUp = false;
    pauseModel(false);
    cannotAskForPassword(
        auth::SystemAuthError{auth::SystemAuthCode::notAvailable,
                              QStringLiteral("the password box did not come up on the screen")});
}

// ---- a lock held by the session --------------------------------------------------------------

void SaverManager::handOverLock() {
    qCInfo(lcSaver) << "grabs here do not bind the whole session; asking the session to lock the screen";
    QPointer<SaverManager> self(this);
    ws_.lockSession([self](bool locked, const QString& why) {
        if (!self) return;
        if (locked) {
            self->logAuth(QStringLiteral("the screen is locked by the session"));
            return;
        }
        self->setNotice(
            QStringLiteral("Could not lock the session (%1); the screen saver runs without a password.")
                .arg(why));
    });
}

void SaverManager::updatePasswordNote() {
    setPasswordNote(
        ws_.lockNeedsSession()
            ? QStringLiteral("On this Wayland session, the session's own lock screen asks for the password.")
            : QString());
}

// ---- covers ------------------------------------------------------------------------------------

void SaverManager::showCovers() {
    // The old covers go only once the new ones are up: a screen that had one never shows the
    // desktop while the covers are made anew.
    std::vector<QPointer<QWidget>> old = std::exchange(shown_.covers, {});
    makeCovers();
    dropCovers(old);
    if (shown_.optionsSet) setKioskPresentation(true);
}

void SaverManager::makeCovers() {
    const bool lock = shown_.lockCovers; // covers stand in for the kiosk: they cover the main screen too
    if (!lock && (!coverAllScreens() || !display_)) return;
    QWidget* window = mainWindow();
    if (!lock && !window) return;

    std::optional<WindowSystem::Screen> mainScreen = window ? pictureScreen(window) : std::nullopt;
    if (!mainScreen) mainScreen = ws_.primaryScreen();
    for (const WindowSystem::Screen& screen : ws_.screens()) {
        const bool isMain = mainScreen && screen == *mainScreen;
        if (!lock && isMain) continue;
        if (lock && !isMain && !coverAllScreens()) continue;
        auto* cover = new CoverWindow(screen.name, screen.geometry);
        if (coverFactory_ && display_) cover->setContent(coverFactory_(cover));
        ws_.setLevel(cover, WindowSystem::Level::Shielding);
        cover->show();
        ws_.raise(cover);
        shown_.covers.push_back(cover);
    }
}

void SaverManager::dropCovers(std::vector<QPointer<QWidget>>& covers) {
    for (const QPointer<QWidget>& cover : covers) {
        if (!cover) continue;
        cover->hide();
        // A cover may be the window whose input event is being handled right now.
        cover->deleteLater();
    }
    covers.clear();
}

void SaverManager::hideCovers() {
    const bool had = !shown_.covers.empty();
    dropCovers(shown_.covers);
    if (had && shown_.optionsSet) ws_.keepAbove(shieldedWindows());
}

} // namespace orbo
