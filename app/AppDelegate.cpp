#include "app/AppDelegate.h"

#include "app/AppIcon.h"
#include "app/DisplayViews.h"
#include "app/DisplayWindow.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/OutsideEdits.h"
#include "app/StatusItem.h"
#include "audio/DisplayModel.h"
#include "audio/SilenceAdvisor.h"
#include "audio/SoundRouter.h"
#include "audio/pulse/PulsePlatform.h"
#include "audio/pulse/PulseRouting.h"
#include "render/view/DisplayView.h"
#include "saver/LockGuardLink.h"
#include "saver/SaverManager.h"
#include "saver/UnlockPromptHost.h"
#include "saver/WindowSystem.h"
#include "saver/inhibit/IdleInhibitors.h"
#include "settings/AudioSettingsPanel.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace orbo {

namespace {
Q_LOGGING_CATEGORY(lcDelegate, "orbo.app")
// The application's state as focus comes and goes (debug; for tests that wait on it).
Q_LOGGING_CATEGORY(lcActivation, "orbo.app.activation", QtInfoMsg)
} // namespace

AppDelegate::AppDelegate() {
    showAfterActivation_.setSingleShot(true);
    showAfterActivation_.setInterval(100);
    connect(&showAfterActivation_, &QTimer::timeout, this, &AppDelegate::showAfterActivation);
}
AppDelegate::~AppDelegate() {
    if (qApp) qApp->removeEventFilter(this);
}

AppDelegate& AppDelegate::shared() {
    static AppDelegate* delegate = new AppDelegate; // lives as long as the process
    return *delegate;
}

void AppDelegate::useEnvironment(AudioPlatform* platform, SettingsStore* settings, Clock* clock) {
    platform_ = platform;
    settings_ = settings;
    clock_ = clock;
}

SettingsStore& AppDelegate::settings() {
    if (!settings_) {
        ownSettings_ = std::make_unique<SettingsStore>();
        settings_ = ownSettings_.get();
    }
    return *settings_;
}

void AppDelegate::willFinishLaunching() {
    // The menu bar of a Linux application lives in its window; it is built with the window.
}

void AppDelegate::didFinishLaunching() {
    if (!platform_) {
        auto pulse = std::make_unique<PulsePlatform>();
        ownRouting_ = std::make_unique<PulseRouting>(*pulse);
        routing_ = ownRouting_.get();
        ownPlatform_ = std::move(pulse);
        platform_ = ownPlatform_.get();
    }
    if (!clock_) clock_ = &SystemClock::instance();

    // 1–3: the model (it lists the devices, opens the input and starts its tick), then the
    // screen-saver controller with the model, the main window and the covers' content.
    display_ = std::make_unique<DisplayModel>(*platform_, settings(), *clock_);
    soundRouter_ = std::make_unique<SoundRouter>(*display_, *platform_, routing_);
    silenceAdvisor_ = std::make_unique<SilenceAdvisor>(*display_, *platform_, routing_, *clock_);
    windowSystem_ = createSessionWindowSystem();
    saver_ = std::make_unique<SaverManager>(settings(), *clock_, *windowSystem_);
    saver_->setDisplay(display_.get());
    saver_->setMainWindow(&DisplayWindow::main);
    saver_->setCoverFactory([this](QWidget* parent) -> QWidget* {
        return newDisplayView(*display_, *clock_, settings(), saver_.get(), /*secondary=*/true, parent);
    });
    attachLockGuard(*saver_, *windowSystem_);
    // A film or another program holding idle off keeps the saver from starting by itself.
    inhibitors_ = inhibit::makeSessionIdleInhibitors();
    saver_->setIdleStartHeld([inhibitors = inhibitors_.get()] { return inhibitors->held(); });
    followOutsideEdits(settings(), *display_, *saver_);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::applicationStateChanged);
    // Quit, a session's SIGTERM or the last window of a test: the frame and the settings are
    // on the disk before the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (window_) window_->saveFrame();
        settings().sync();
        // The window goes before the program ends: its view waits for the OpenGL canvas still
        // coming up on a thread of its own, which would otherwise go on drawing while the
        // exiting process tears the graphics driver down under it.
        window_.reset();
    });
    qApp->installEventFilter(this);

    // 4–7: the window with the primary display view, its menu and its saved frame.
    window_ = std::make_unique<MainWindow>(settings());
    window_->setWindowIcon(appIcon());
    window_->setSaverFace(saver_.get());
    DisplayView* view = newDisplayView(*display_, *clock_, settings(), saver_.get(), /*secondary=*/false,
                                       nullptr, silenceAdvisor_.get());
    if (AudioSettingsPanel* panel = addSettingsPanel(*view, *display_, *saver_, settings())) {
        panel->addSoundRouting(*soundRouter_, *silenceAdvisor_);
        panel->addScreenChoice(*windowSystem_);
    }
    view->setMinimumSize(MainWindow::minimumContentSize);
    window_->setCentralWidget(view);
    attachUnlockPrompt(*saver_, *view, settings(), *clock_); // the card goes over the main view only
    buildMainMenu(*this, *window_);
    window_->restoreFrame();
    DisplayWindow::setPrimary(window_.get());

    // 8–9: the tray item, then the window to the front (unless it starts in the tray).
    statusItem_ = std::make_unique<StatusItem>(*this);
    if (startHidden_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // After the release has been handled: a value it set (a menu item, a button) is written at
    // once too.
    if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) && settings_)
        QMetaObject::invokeMethod(settings_, &SettingsStore::flush, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::handleRequest(const LaunchRequest& request) {
    if (saver_ && saver_->active()) {
        qCInfo(lcDelegate) << "a launch asked for the window while the screen saver runs; nothing done";
        return;
    }
    if (!request.style.isEmpty()) settings().setValue(keys::knobWaveStyle, request.style);
    if (request.hidden) {
        showAfterActivation_.stop();
        DisplayWindow::hideAll();
    } else if (request.fullScreen) {
        DisplayWindow::show();
        if (window_ && !window_->isFullScreen()) window_->toggleFullScreen();
    } else if (!request.startSaver) {
        DisplayWindow::show();
    }
    if (request.startSaver) startSaverNow();
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state) {
    qCDebug(lcActivation) << "application state:" << state;
    if (state == Qt::ApplicationActive) applicationBecameActive();
}

void AppDelegate::applicationBecameActive() {
    display_->applicationBecameActive();
    // A window that was hidden (not minimised) comes back when the application is activated,
    // but not when what became active is a menu of ours (the tray's): showing the window then
    // would close the menu before it could be used.
    if (QApplication::activePopupWidget()) return;
    showAfterActivation_.start();
}

void AppDelegate::showAfterActivation() {
    if (QApplication::activePopupWidget()) return;
    QWidget* window = DisplayWindow::main();
    if (window && !window->isVisible() && !window->isMinimized()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::showMainWindow() {
    DisplayWindow::show();
}

void AppDelegate::startSaverNow() {
    if (saver_) saver_->start();
}

void AppDelegate::quitApp() {
    if (window_) window_->saveFrame();
    QApplication::quit();
}

} // namespace orbo
