// The screen-saver controller: watches how long the user has left mouse and keyboard alone,
// takes over the screens with the picture (native full screen, or the locked kiosk with covers
// on the other screens), judges input while it runs, and gives everything back at the end.
// It is the face the display views and the settings panel see (`SaverFace`); the unlock card
// reads its other observable properties. Main thread only.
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
#include "saver/SaverEvent.h"
#include "saver/SaverInputMonitor.h"
#include "saver/SystemBoxShield.h"
#include "saver/WindowSystem.h"
#include "saver/auth/AsyncPasswordCheck.h"
#include "saver/auth/SecretBuffer.h"
#include "saver/auth/SystemAuthBox.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <limits>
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
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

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

    // The unlock card's observable properties; every assignment notifies, also of an unchanged
    // value.
    const QString& unlockMessage() const { return unlockMessage_; }
    void setUnlockMessage(const QString& text);
    qint64 wrongTick() const { return wrongTick_; }
    void setWrongTick(qint64 tick);
    qint64 focusTick() const { return focusTick_; }
    void setFocusTick(qint64 tick);
    // What the password check's PAM stack said besides its verdict (its info and error messages,
    // one a line); the card shows it under the message line. Empty while a check runs.
    const QString& checkNote() const { return checkNote_; }
    void setCheckNote(const QString& text);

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
    virtual void requestUnlock();
    void showPrompt();
    // Closes the card; dismissed (Cancel) holds off the next card for 5 s.
    void hidePrompt(bool dismissed);
    // Starts a check of the typed password and takes it (the caller's buffer is left empty);
    // false, with the buffer untouched, when no check can start now (no card, a check running,
    // nothing typed).
    bool submitPassword(auth::SecretBuffer& password);
    void requestSystemUnlock();
    // The blocking account-password check (PAM); the flow runs it on a worker thread.
    static auth::VerifyResult verify(const auth::SecretBuffer& password);
    void logAuth(const QString& message);
    void recordAuth(bool ok, const std::optional<auth::SystemAuthError>& error, double took);
    // The problem the card shows besides its message: the notice, while it says that the
    // system box could not be shown on this run; else empty.
    QString cardNotice() const;

    // Presentation.
    void presentWindow();
    void enterKiosk(QWidget* window);
    void reclaimFocus();
    void showCovers();
    void hideCovers();
    // While the system's password box is up the saver's windows stay over every screen and the
    // keyboard stays grabbed; the box alone comes above them and gets the keys a password needs
    // (SystemBoxShield). reclaimFocus, once the box is gone, ends that.
    void shieldSystemBox();

    // State, for the unlock flow and for checks.
    const std::optional<KioskState>& kiosk() const { return kiosk_; }
    // The cover windows on screen, in screen order.
    QList<QWidget*> covers() const;
    // True while cover windows stand in for a kiosk that had no window to show.
    bool lockedByCovers() const { return lockCovers_; }
    bool cursorHidden() const { return cursorHidden_; }
    bool monitoring() const { return monitor_ != nullptr; }
    bool polling() const { return inputTimer_ != nullptr; }
    bool keepingAwake() const { return activity_ != nullptr; }
    double startedAt() const { return startedAt_; }
    QPointF lastPointer() const { return lastPointer_; }
    QWidget* mainWindow() const;
    const InputGrab& grab() const { return grab_; }
    bool verifying() const { return verifying_; }
    bool systemBoxUp() const { return systemBoxUp_; }
    bool backendUnavailable() const { return backendUnavailable_; }
    qint64 authRetries() const { return authRetries_; }
    double lastDenied() const { return lastDenied_; }
    bool guardHoldsLock() const { return guardLocked_; }
    bool systemBoxShown() const { return boxShield_.boxShown(); }
    // This run's lock is the session's (a Wayland session): the saver shows its picture only.
    bool sessionHoldsLock() const { return sessionLocks_; }

signals:
    void unlockMessageChanged();
    void wrongTickChanged();
    void focusTickChanged();
    void checkNoteChanged();

protected:
    // The fields the unlock flow keeps here; they mean nothing to the saver itself.
    double authStarted_ = 0;
    qint64 authRetries_ = 0;
    QPointer<QObject> authContext_; // the open system box question, if any
    double lastDenied_ = distantPast;
    bool verifying_ = false;
    quint64 checkAttempt_ = 0; // a check's answer counts only while this is still its number
    QString checkNote_;
    std::unique_ptr<ClockTimer> checkTimer_;
    std::unique_ptr<ClockTimer> promptTimer_;
    double promptActivity_ = 0;
    bool systemBoxUp_ = false;
    bool backendUnavailable_ = false;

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
    void systemBoxNeverShown();
    bool pointerOnlyJitter(const WindowSystem::InputKinds& kinds);
    void applicationActiveChanged(bool active);
    void screensChanged();
    void windowFullScreenChanged(QWidget* window, bool fullScreen);
    void restoreKiosk(const KioskState& state);
    void hideMenuBarForFullScreen(QWidget* window);
    void restoreMenuBar(QWidget* window);
    void setKioskPresentation(bool on);
    void lockWithCoversOnly();
    void makeCovers();
    static void dropCovers(std::vector<QPointer<QWidget>>& covers);
    void abandonLock();
    QList<QWidget*> shieldedWindows() const;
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
    void updatePasswordNote();

    SettingsStore& settings_;
    Clock& clock_;
    WindowSystem& ws_;
    std::function<QWidget*()> mainWindow_;
    std::function<QWidget*(QWidget*)> coverFactory_;

    // Saver fields, in the order the controller's table lists them.
    DisplayModel* display_ = nullptr;
    std::vector<QPointer<QWidget>> covers_;
    std::unique_ptr<ClockTimer> timer_;
    std::unique_ptr<ClockTimer> inputTimer_;
    std::unique_ptr<SaverInputMonitor, void (*)(SaverInputMonitor*)> monitor_;
    std::unique_ptr<WindowSystem::Activity> activity_;
    double startedAt_ = 0;
    bool cursorHidden_ = false;
    std::unique_ptr<WindowSystem::Activity> napActivity_;
    QPointF lastPointer_;
    QString unlockMessage_;
    qint64 wrongTick_ = 0;
    qint64 focusTick_ = 0;
    std::optional<KioskState> kiosk_;

    // Delayed steps of start and of the presentation; a new one replaces the old.
    std::unique_ptr<ClockTimer> presentDelay_;
    std::unique_ptr<ClockTimer> focusDelay_;
    std::unique_ptr<ClockTimer> kioskDelay_;
    std::unique_ptr<ClockTimer> reclaimDelay_;
    bool reclaimPending_ = false;
    // With a password but no window for the kiosk, covers on every screen hold the lock.
    bool lockCovers_ = false;
    bool presentationOptionsSet_ = false;
    // The menu bar's visibility before the full-screen presentation hid it.
    std::optional<bool> menuBarBeforeFullScreen_;
    InputGrab grab_;
    QObject* fullScreenWatch_ = nullptr;
    SystemBoxShield boxShield_;
    // What input came, by kind, while the saver runs.
    std::unique_ptr<WindowSystem::InputWatch> inputWatch_;
    bool sessionLocks_ = false;

    UnlockBackends backends_;
    LockGuardHooks lockGuard_;
    std::function<bool()> idleStartHeld_;
    bool guardLocked_ = false;
    std::unique_ptr<ClockTimer> reaskTimer_;
    // The notice says the system box could not be shown on this run: the card shows it too.
    bool noticeForCard_ = false;
};

} // namespace orbo
