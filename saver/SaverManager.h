// The screen-saver controller: watches how long the user has left mouse and keyboard alone,
// takes over the screens with the picture (native full screen, or the locked kiosk with covers
// on the other screens), judges input while it runs, and gives everything back at the end.
// It is the face the display views and the settings panel see (`SaverFace`); the unlock card
// follows its `card()`. What the unlock flow and the presentation keep between steps are
// members of their own (UnlockFlowState, PresentationState). Main thread only.
//
//     orbo::SaverManager saver(settings, clock, *windowSystem);   // reads the saver settings
//     saver.setDisplay(&model);
//     saver.setMainWindow([] { return DisplayWindow::main(); });
//     saver.setCoverFactory([&](QWidget* parent) { return newDisplayView(..., true, parent); });
//     saver.start();                                               // "Start Screen Saver Now"
#pragma once

#include "audio/Clock.h"
#include "render/view/SaverFace.h"
#include "saver/InputGrab.h"
#include "saver/KioskState.h"
#include "saver/PresentationState.h"
#include "saver/SaverEvent.h"
#include "saver/SaverInputMonitor.h"
#include "saver/SystemBoxShield.h"
#include "saver/UnlockCardModel.h"
#include "saver/UnlockFlowState.h"
#include "saver/WindowSystem.h"
#include "saver/auth/AsyncPasswordCheck.h"
#include "saver/auth/SecretBuffer.h"
#include "saver/auth/SystemAuthBox.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbo {

class DisplayModel;
class SettingsStore;

class SaverManager : public SaverFace {
    Q_OBJECT
public:
    // Timing, in seconds.
    static constexpr double idleCheckPeriod = 2.0;
    static constexpr double activityPollPeriod = 0.25;
    static constexpr double inputGrace = 1.5;
    static constexpr double activityPollGrace = 2.0;
    static constexpr double userActiveIdleLimit = 0.5;
    static constexpr double smallMove = 3.0; // logical pixels
    static constexpr double presentationDelay = 0.15;
    static constexpr double secondFocusPass = 0.5;
    static constexpr double leaveFullScreenWait = 1.2;
    static constexpr double focusReclaimDelay = 0.15;

    // The unlock flow's timing, in seconds, and its limits.
    static constexpr double refusalGap = 1.0;        // no new question this soon after lastDenied
    static constexpr double cancelHoldOff = 4.0;     // Cancel sets lastDenied this far ahead
    static constexpr double promptTimerPeriod = 1.0; // the card's timer
    static constexpr double promptIdleTimeout = 25.0;
    static constexpr double systemBoxStale = 20.0;
    static constexpr double quickSystemClose = 3.0;
    static constexpr qint64 maxReaskings = 5;
    static constexpr double reaskDelay = 0.7;
    static constexpr int authNoteLines = 4;
    static constexpr double checkTimeout = 15.0; // a password check with no answer by then is given up
    static constexpr const char* systemBoxReason = "end the Orbo Visualizer screen saver";

    // How the unlock flow asks for the password; the application uses PAM and polkit, tests
    // script both. verify runs the check off the GUI thread and answers on context's thread;
    // false when it cannot start one now (too many earlier checks are still stuck).
    struct UnlockBackends {
        std::function<bool(auth::SecretBuffer, QObject* context, auth::VerifyCallback)> verify;
        std::function<auth::SystemAuthBox*(QObject* parent)> newSystemBox;
    };
    // The process that keeps the screen locked should this one die or hang: `locked` when the
    // kiosk presentation begins (called again while it lasts; it must not start a second one),
    // `unlocked` when the saver ends.
    struct LockGuardHooks {
        std::function<void()> locked;
        std::function<void()> unlocked;
    };

    // The settings, the clock and the window system must outlive the controller.
    SaverManager(SettingsStore& settings, Clock& clock, WindowSystem& windowSystem,
                 QObject* parent = nullptr);
    ~SaverManager() override;

    // Wiring by the application: the model, the main window (asked afresh every time), and the
    // content of a cover window (a display view in its secondary form).
    void setDisplay(DisplayModel* model) { display_ = model; }
    DisplayModel* display() const { return display_; }
    void setMainWindow(std::function<QWidget*()> mainWindow) { mainWindow_ = std::move(mainWindow); }
    void setCoverFactory(std::function<QWidget*(QWidget* parent)> factory) {
        coverFactory_ = std::move(factory);
    }
    void setUnlockBackends(UnlockBackends backends) { backends_ = std::move(backends); }
    // Asked by the idle check before it starts the saver: true holds the start off (another
    // program keeps the session from idling: a film, a presentation). "Start now" never asks.
    void setIdleStartHeld(std::function<bool()> held) { idleStartHeld_ = std::move(held); }
    void setLockGuard(LockGuardHooks hooks) { lockGuard_ = std::move(hooks); }

    // What the unlock card shows; the flow sets it.
    UnlockCardModel& card() { return card_; }
    const UnlockCardModel& card() const { return card_; }

    // Lifecycle.
    void start() override;
    void stop();
    // Seconds since the last input anywhere in the session; none when the window system
    // cannot tell (then the saver neither starts by itself nor ends by the activity poll).
    std::optional<double> idleSeconds();
    // The verdict on one input event while the monitor is installed.
    Verdict handle(const SaverEvent& event);
    // The unlock flow (UnlockFlow.cpp). Input while the saver is locked asks for an unlock:
    // the unlock card, or the system's authentication box once the password cannot be checked
    // here.
    void requestUnlock();
    // Closes the card; dismissed (Cancel) holds off the next card for 5 s.
    void hidePrompt(bool dismissed);
    // Starts a check of the typed password and takes it (the caller's buffer is left empty);
    // false, with the buffer untouched, when no check can start now (no card, a check running,
    // nothing typed).
    bool submitPassword(auth::SecretBuffer& password);
    // Takes the keyboard and the front back for the saver (and the card's field, when shown).
    void reclaimFocus();

    // State, for checks.
    const UnlockFlowState& unlockFlow() const { return unlock_; }
    const PresentationState& presentation() const { return shown_; }
    // The cover windows on screen, in screen order.
    QList<QWidget*> covers() const;
    bool monitoring() const { return monitor_ != nullptr; }
    bool polling() const { return inputTimer_ != nullptr; }
    QPointF lastPointer() const { return lastPointer_; }
    QWidget* mainWindow() const;
    const InputGrab& grab() const { return grab_; }
    bool guardHoldsLock() const { return guardLocked_; }
    bool systemBoxShown() const { return boxShield_.boxShown(); }
    // This run's lock is the session's (a Wayland session): the saver shows its picture only.
    bool sessionHoldsLock() const { return sessionLocks_; }

private:
    void idleCheck();
    void activityPoll();
    void activateApplication();
    void hideCursorOnce();
    void showCursorOnce();
    bool isSmallMove(const SaverEvent& event);
    static bool isClick(const SaverEvent& event);
    void installObservers();
    // How the input monitor confines input while the screen is locked.
    SaverInputMonitor::Lock inputLock();
    // A password is needed and this program holds the lock itself (not the session).
    bool locksItself() const { return requirePassword() && !sessionLocks_; }
    void handOverLock();
    void updatePasswordNote();

    // The presentation (SaverPresentation.cpp).
    void presentWindow();
    void enterKiosk(QWidget* window);
    void showCovers();
    void hideCovers();
    // While the system's password box is up the saver's windows stay over every screen and the
    // keyboard stays grabbed; the box alone comes above them and gets the keys a password needs
    // (SystemBoxShield). reclaimFocus, once the box is gone, ends that.
    void shieldSystemBox();
    void systemBoxNeverShown();
    bool pointerOnlyJitter(const WindowSystem::InputKinds& kinds);
    void applicationActiveChanged(bool active);
    void screensChanged();
    void windowFullScreenChanged(QWidget* window, bool fullScreen);
    // The screen that shows the picture: the one chosen by name while it is connected, else
    // the window's own.
    std::optional<WindowSystem::Screen> pictureScreen(QWidget* window);
    void restoreKiosk(const KioskState& state);
    void hideMenuBarForFullScreen(QWidget* window);
    void restoreMenuBar(QWidget* window);
    void setKioskPresentation(bool on);
    void lockWithCoversOnly();
    void makeCovers();
    static void dropCovers(std::vector<QPointer<QWidget>>& covers);
    void abandonLock();
    QList<QWidget*> shieldedWindows() const;

    // The unlock flow (UnlockFlow.cpp).
    void showPrompt();
    void requestSystemUnlock();
    void logAuth(const QString& message);
    void recordAuth(bool ok, const std::optional<auth::SystemAuthError>& error, double took);
    void lockGuardLocked();
    void lockGuardUnlocked();
    void passwordChecked(const auth::VerifyResult& result, quint64 attempt);
    void checkGaveNoAnswer();
    void abandonCheck();
    void systemBoxAnswered(auth::SystemAuthBox* box, double askedAt, bool ok,
                           std::optional<auth::SystemAuthError> error);
    void cannotAskForPassword(const std::optional<auth::SystemAuthError>& error);
    void dropSystemBox();
    void pauseModel(bool paused);

    SettingsStore& settings_;
    Clock& clock_;
    WindowSystem& ws_;
    std::function<QWidget*()> mainWindow_;
    std::function<QWidget*(QWidget*)> coverFactory_;
    DisplayModel* display_ = nullptr;

    // The idle watch and the input while the saver runs.
    std::unique_ptr<ClockTimer> timer_;
    std::unique_ptr<ClockTimer> inputTimer_;
    std::unique_ptr<SaverInputMonitor, void (*)(SaverInputMonitor*)> monitor_;
    std::unique_ptr<WindowSystem::InputWatch> inputWatch_; // what input came, by kind
    std::unique_ptr<WindowSystem::Activity> activity_;
    std::unique_ptr<WindowSystem::Activity> napActivity_;
    std::function<bool()> idleStartHeld_;
    double startedAt_ = 0;
    QPointF lastPointer_;

    // The lock.
    InputGrab grab_;
    SystemBoxShield boxShield_;
    bool sessionLocks_ = false;
    LockGuardHooks lockGuard_;
    bool guardLocked_ = false;

    PresentationState shown_;
    UnlockFlowState unlock_;
    UnlockCardModel card_;
    UnlockBackends backends_;
};

} // namespace orbo
