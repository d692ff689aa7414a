// SaverManager: construction, the persisted settings, the idle check, start and stop, the
// input verdict and the activity poll. The presentation is in SaverPresentation.cpp.
#include "saver/SaverManager.h"

#include "audio/DisplayModel.h"
#include "saver/SaverInputMonitor.h"
#include "saver/SaverLog.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <cmath>

namespace orbo {

namespace {
void deleteMonitor(SaverInputMonitor* monitor) {
    if (!monitor) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(monitor);
    // The monitor may be inside its own event filter (the input that ended the saver).
    monitor->deleteLater();
}
} // namespace

SaverManager::SaverManager(SettingsStore& settings, Clock& clock, WindowSystem& windowSystem, QObject* parent)
    : SaverFace(settings, parent), settings_(settings), clock_(clock), ws_(windowSystem),
      monitor_(nullptr, deleteMonitor), grab_(windowSystem, clock),
      boxShield_(windowSystem, clock, grab_, [this] { systemBoxNeverShown(); }) {
    const double now = clock_.now();
    startedAt_ = unlock_.startedAt = unlock_.promptActivity = now;
    lastPointer_ = ws_.pointerPosition();

    updatePasswordNote();
    // Any other notice is not the card's.
    connect(this, &SaverFace::noticeChanged, &card_, [this] { card_.setNotice(QString()); });

    installObservers();
    napActivity_ = ws_.beginActivity(WindowSystem::ActivityKind::IdleWatch,
                                     QStringLiteral("Orbo Visualizer idle check"));
    timer_ = clock_.every(idleCheckPeriod, [this] { idleCheck(); });
}

SaverManager::~SaverManager() {
    // Nothing is torn down at quit, but a controller that goes away gives back what it holds.
    grab_.release();
    ws_.keepAbove({});
    if (shown_.cursorHidden) ws_.showCursor();
    for (const QPointer<QWidget>& cover : shown_.covers)
        if (cover) cover->deleteLater();
}

// ---- settings and observable properties ---------------------------------------------------

QWidget* SaverManager::mainWindow() const {
    return mainWindow_ ? mainWindow_() : nullptr;
}

// ---- idle watch ------------------------------------------------------------------------------

std::optional<double> SaverManager::idleSeconds() {
    // The X server keeps one idle counter for all kinds of input, so one question covers the
    // seven event kinds.
    const std::optional<qint64> ms = ws_.idleMilliseconds();
    if (!ms) return std::nullopt;
    return double(*ms) / 1000.0;
}

void SaverManager::idleCheck() {
    if (idleMinutes() < 1 || active()) return;
    const std::optional<double> idle = idleSeconds();
    if (idle && *idle >= double(idleMinutes()) * 60.0) {
        if (idleStartHeld_ && idleStartHeld_()) return;
        qCInfo(lcSaver) << "idle for" << *idle << "s; starting the screen saver";
        start();
    }
}

// ---- start and stop ------------------------------------------------------------------------

void SaverManager::activateApplication() {
    if (QWidget* window = mainWindow(); window && window->isVisible()) ws_.activate(window);
}

void SaverManager::hideCursorOnce() {
    if (shown_.cursorHidden) return;
    ws_.hideCursor();
    shown_.cursorHidden = true;
}

void SaverManager::showCursorOnce() {
    if (!shown_.cursorHidden) return;
    ws_.showCursor();
    shown_.cursorHidden = false;
}

void SaverManager::start() {
    if (active()) return;
    setActive(true);
    startedAt_ = clock_.now();
    if (display_) display_->setScreenSaverActive(true);
    lastPointer_ = ws_.pointerPosition();
    // Where grabs bind only some programs, the session holds the lock and this run shows the
    // picture only.
    updatePasswordNote();
    sessionLocks_ = requirePassword() && ws_.lockNeedsSession();
    if (sessionLocks_) handOverLock();
    activateApplication();

    shown_.presentDelay = clock_.after(presentationDelay, [this] {
        if (!active()) return;
        activateApplication();
        presentWindow();
        shown_.focusDelay = clock_.after(secondFocusPass, [this] {
            if (!active()) return;
            activateApplication();
            reclaimFocus();
        });
    });

    hideCursorOnce();
    activity_ =
        ws_.beginActivity(WindowSystem::ActivityKind::Showing, QStringLiteral("Orbo Visualizer is showing"));
    if (QCoreApplication* app = QCoreApplication::instance()) {
        monitor_.reset(
            new SaverInputMonitor([this](const SaverEvent& event) { return handle(event); }, lastPointer_));
        monitor_->setLock(inputLock());
        app->installEventFilter(monitor_.get());
    } else {
        monitor_.reset(); // no event loop to watch: only the activity poll ends the saver
    }
    inputTimer_.reset();
    inputWatch_ = ws_.watchInput();
    inputTimer_ = clock_.every(activityPollPeriod, [this] { activityPoll(); });
}

void SaverManager::stop() {
    if (!active()) return;
    setActive(false);
    if (display_) {
        display_->setScreenSaverActive(false);
        display_->setPaused(false);
    }

    unlock_.promptTimer.reset();
    setPromptShown(false);
    setAuthenticating(false);
    unlock_.systemBoxUp = false;
    boxShield_.lower();
    card_.setMessage(QString());
    // An open system box is not withdrawn; its late answer only goes into the log.
    unlock_.context = nullptr;
    unlock_.reaskTimer.reset();
    card_.setNotice(QString());

    shown_.presentDelay.reset();
    shown_.focusDelay.reset();
    shown_.kioskDelay.reset();
    shown_.reclaimDelay.reset();
    shown_.reclaimPending = false;

    shown_.lockCovers = false;
    hideCovers();
    setKioskPresentation(false);
    if (shown_.kiosk) {
        const KioskState saved = *shown_.kiosk;
        shown_.kiosk.reset();
        restoreKiosk(saved);
    }
    monitor_.reset();
    inputTimer_.reset();
    inputWatch_.reset();
    showCursorOnce();
    activity_.reset();
    lockGuardUnlocked();

    QWidget* window = mainWindow();
    if (window && ws_.isFullScreen(window)) ws_.setFullScreen(window, false);
    restoreMenuBar(window);
    if (window) ws_.hideApplication(window);
}

// ---- input while the saver runs ------------------------------------------------------------

bool SaverManager::isClick(const SaverEvent& event) {
    return event.type == SaverEvent::LeftMouseDown || event.type == SaverEvent::RightMouseDown ||
           event.type == SaverEvent::OtherMouseDown;
}

bool SaverManager::isSmallMove(const SaverEvent& event) {
    if (event.type != SaverEvent::MouseMoved) return false;
    const QPointF pointer = ws_.pointerPosition();
    const QPointF travel = pointer - lastPointer_;
    lastPointer_ = pointer;
    const double distance = std::hypot(travel.x(), travel.y());
    return std::abs(event.deltaX) + std::abs(event.deltaY) < smallMove && distance < smallMove;
}

Verdict SaverManager::handle(const SaverEvent& event) {
    const double now = clock_.now();
    if (!(active() && now - startedAt_ > inputGrace))
        return locksItself() && active() ? Verdict::swallow : Verdict::deliver;

    if (promptShown()) {
        unlock_.promptActivity = now;
        return event.command ? Verdict::swallow : Verdict::deliver;
    }
    // The pointer may move toward the system's box; only a click on the saver asks the saver.
    if (boxShield_.boxShown() && !isClick(event)) return Verdict::swallow;
    if (isSmallMove(event)) return locksItself() ? Verdict::swallow : Verdict::deliver;
    if (locksItself()) {
        requestUnlock();
        return Verdict::swallow;
    }
    stop();
    return Verdict::deliver;
}

// The jitter rule of the input handler, for input the poll saw by its kinds: no key or button,
// and a pointer still within a small move of where the last judged move left it. The handler
// may not have seen the move yet (or never will, when it went to another program's window).
bool SaverManager::pointerOnlyJitter(const WindowSystem::InputKinds& kinds) {
    if (kinds.presses) return false;
    if (!kinds.motion) return true; // nothing since the last tick, which judged what came before
    const QPointF travel = ws_.pointerPosition() - lastPointer_;
    return std::hypot(travel.x(), travel.y()) < smallMove;
}

void SaverManager::activityPoll() {
    if (!active()) return;
    const double now = clock_.now();
    // Taken on every tick, so that each input is judged once, by the first tick that sees it.
    const std::optional<WindowSystem::InputKinds> kinds =
        inputWatch_ ? std::optional(inputWatch_->take()) : std::nullopt;
    if (now - startedAt_ <= activityPollGrace) return;
    const std::optional<double> idle = idleSeconds();
    if (!idle || *idle >= userActiveIdleLimit) return;
    if (kinds && pointerOnlyJitter(*kinds)) return;
    if (locksItself()) {
        if (!authenticating() || promptShown()) requestUnlock();
        return;
    }
    stop();
}

} // namespace orbo
