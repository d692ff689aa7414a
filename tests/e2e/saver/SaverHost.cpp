// orbo-saver-host: OrboDisplay as the end-to-end saver checks drive it. The same delegate,
// window, tray item and screen-saver controller; in addition, SIGUSR2 triggers the tray's
// "Start Screen Saver Now", SIGUSR1 ends the saver (a stand-in for an unlock), SIGURG blocks the
// GUI thread for the milliseconds written in the file $ORBO_SAVER_BLOCK (a slow frame, or a hang),
// and the controller's state is written to $ORBO_SAVER_STATUS five times a second. Test-only:
// never installed.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StatusItem.h"
#include "audio/DisplayModel.h"
#include "render/view/DisplayView.h"
#include "saver/PasswordField.h"
#include "saver/SaverManager.h"
#include "saver/UnlockPrompt.h"
#include "saver/guard/LockGuardClient.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Self-pipe for the signal handlers: onSignal writes one byte to the write end, and the
// QSocketNotifier in main reads the read end on the GUI thread, so all Qt work runs in the event
// loop and never inside a handler.
int signalPipe[2];

// Only write() is called here because a handler may run in the middle of any code. The number is
// cut to one char, and the notifier compares that byte with SIGUSR1, SIGUSR2 and SIGURG. The
// write's result is ignored, so if it fails the signal is simply dropped.
void onSignal(int number) {
    const char byte = char(number);
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

// Runs on the GUI thread from the notifier, so the sleep stalls everything there, including the
// 200 ms status timer. A missing or unreadable file means no block at all, and text that is not a
// number reads as 0 ms.
void blockGuiThread() {
    QFile file(qEnvironmentVariable("ORBO_SAVER_BLOCK"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const int ms = file.readAll().trimmed().toInt();
    std::fprintf(stderr, "saver-host: blocking the GUI thread for %d ms\n", ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::fprintf(stderr, "saver-host: the GUI thread goes on\n");
}

// Finds the action by its visible label, so renaming the menu entry makes SIGUSR2 do nothing.
// Every action with that label is triggered.
void startFromTray(orbo::AppDelegate& delegate) {
    for (QAction* action : delegate.statusItem()->menu().actions())
        if (action->text() == QLatin1String("Start Screen Saver Now")) action->trigger();
}

// Sums framesDrawn over the views; an empty list gives 0.
long long framesOf(const QList<orbo::DisplayView*>& views) {
    long long frames = 0;
    for (const orbo::DisplayView* view : views)
        frames += view->framesDrawn();
    return frames;
}

// The unlock flow and the card: what is open, the card's place on the screen, whether its
// field has the keyboard and how many characters it holds (never what they are).
QString unlockStatus(orbo::SaverManager& saver, QWidget* mainView) {
    // With no card, or a hidden one, the status reports an empty rectangle, typed=-1 and
    // fieldFocus=0.
    auto* card = mainView ? mainView->findChild<orbo::UnlockPrompt*>() : nullptr;
    QRect at;
    int typed = -1;
    bool focused = false;
    if (card && card->isVisible()) {
        at = QRect(card->mapToGlobal(QPoint(0, 0)), card->size());
        typed = card->field()->length();
        focused = QApplication::focusWidget() == card->field();
    }
    // With no visible card both stay at (0,0).
    QPoint cancel, unlock; // the buttons' centres on the screen
    if (card && card->isVisible())
        for (QPushButton* button : card->findChildren<QPushButton*>()) {
            const QPoint centre = button->mapToGlobal(button->rect().center());
            (button->text() == QLatin1String("Cancel") ? cancel : unlock) = centre;
        }
    // guardPid is 0 both when no guard client exists and when it is not running.
    auto* guard = saver.findChild<orbo::guard::LockGuardClient*>();
    return QStringLiteral(
               "prompt=%1 authenticating=%2 verifying=%3 systemBox=%4 backendUnavailable=%5 "
               "wrongTick=%6 focusTick=%7 guard=%8 guardPid=%9 card=%10,%11,%12,%13 "
               "fieldFocus=%14 typed=%15 paused=%16 activeWindow=%17 cancel=%18,%19 unlock=%20,%21\n")
        .arg(int(saver.promptShown()))
        .arg(int(saver.authenticating()))
        .arg(int(saver.unlockFlow().verifying))
        .arg(int(saver.unlockFlow().systemBoxUp))
        .arg(int(saver.unlockFlow().backendUnavailable))
        .arg(saver.card().wrongTick())
        .arg(saver.card().focusTick())
        .arg(int(saver.guardHoldsLock()))
        .arg(guard && guard->running() ? guard->pid() : 0)
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height())
        .arg(int(focused))
        .arg(typed)
        .arg(int(saver.display() && saver.display()->paused()))
        .arg(QApplication::activeWindow()
                 ? QString::fromLatin1(QApplication::activeWindow()->metaObject()->className())
             : QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName()
                                              : QStringLiteral("none"))
        .arg(cancel.x())
        .arg(cancel.y())
        .arg(unlock.x())
        .arg(unlock.y());
}

// Builds the whole snapshot as key=value lines and replaces the file in one go. t is the seconds
// since main started its clock, with three decimals: 1.2345 s is written as 1.235.
void writeStatus(orbo::AppDelegate& delegate, const QString& path, const QElapsedTimer& clock) {
    orbo::SaverManager* saver = delegate.saver();
    // Null when the central widget is not a DisplayView; then frames is 0 and viewSize is "none".
    auto* mainView = qobject_cast<orbo::DisplayView*>(delegate.window()->centralWidget());
    QList<orbo::DisplayView*> coverViews;
    for (QWidget* cover : saver->covers())
        coverViews += cover->findChildren<orbo::DisplayView*>();
    QString line =
        QStringLiteral("t=%1 active=%2 kiosk=%3 covers=%4 coverViews=%5 cursorHidden=%6 "
                       "keyboard=%7 pointer=%8 frames=%9 coverFrames=%10 lockedByCovers=%11 boxShown=%12 "
                       "sessionLock=%13 viewSize=%14\n")
            .arg(double(clock.nsecsElapsed()) / 1e9, 0, 'f', 3)
            .arg(int(saver->active()))
            .arg(int(saver->presentation().kiosk.has_value()))
            .arg(saver->covers().size())
            .arg(coverViews.size())
            .arg(int(saver->presentation().cursorHidden))
            .arg(int(saver->grab().keyboardHeld()))
            .arg(int(saver->grab().pointerHeld()))
            .arg(mainView ? mainView->framesDrawn() : 0)
            .arg(framesOf(coverViews))
            .arg(int(saver->presentation().lockCovers))
            .arg(int(saver->systemBoxShown()))
            .arg(int(saver->sessionHoldsLock()))
            .arg(mainView ? QStringLiteral("%1x%2").arg(mainView->width()).arg(mainView->height())
                          : QStringLiteral("none"));
    line += unlockStatus(*saver, mainView);
    line += QStringLiteral("notice=%1\n").arg(saver->notice());
    // Line breaks inside the note are joined with " | ", so each key stays on exactly one line of
    // the file.
    line += QStringLiteral("authNote=%1\n")
                .arg(saver->authNote().split(QLatin1Char('\n')).join(QStringLiteral(" | ")));
    line += QStringLiteral("message=%1\n").arg(saver->card().message());
    line += QStringLiteral("cardNotice=%1\n").arg(saver->card().notice());
    line += QStringLiteral("checkNote=%1\n")
                .arg(saver->card().checkNote().split(QLatin1Char('\n')).join(QStringLiteral(" | ")));
    // QSaveFile writes a temporary file and renames it on commit, so a test polling the path never
    // reads half a snapshot. If open fails, that tick's snapshot is skipped.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(line.toUtf8());
    file.commit();
}

} // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Orbo Visualizer"));
    QApplication::setOrganizationName(QStringLiteral("Orbo"));
    QApplication app(argc, argv);
    // Keeps the process alive when no window is open, leaving the tray item and the signals to
    // drive it.
    app.setQuitOnLastWindowClosed(false);

    auto& delegate = orbo::AppDelegate::shared();
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();

    // The pipe must exist before the handlers are installed, or an early signal would write to a
    // descriptor that is not this pipe.
    if (pipe(signalPipe) != 0) return 1;
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    std::signal(SIGURG, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&delegate] {
        char number = 0;
        // Reads one byte per activation. Bytes left in the pipe keep the read end readable, so the
        // notifier fires again for signals that arrived together.
        if (read(signalPipe[0], &number, 1) != 1) return;
        if (number == SIGUSR2) startFromTray(delegate);
        if (number == SIGUSR1) delegate.saver()->stop();
        if (number == SIGURG) blockGuiThread();
    });

    // Without $ORBO_SAVER_STATUS the timer is never started and no snapshot is written.
    const QString statusPath = qEnvironmentVariable("ORBO_SAVER_STATUS");
    QElapsedTimer clock;
    clock.start();
    QTimer status;
    if (!statusPath.isEmpty()) {
        QObject::connect(&status, &QTimer::timeout, [&] { writeStatus(delegate, statusPath, clock); });
        status.start(200);
    }
    return app.exec();
}
