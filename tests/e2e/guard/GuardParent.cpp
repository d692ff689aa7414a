// Stand-in for OrboDisplay in the guard tests: a small window that holds the keyboard grab, as
// the kiosk does, and an orbo-lock-guard started and fed through LockGuardClient.
// Prints "guard PID" once the guard runs, and "guard exited CODE" if it ends by itself.
// Usage: guard-parent GUARD_PROGRAM [--unlock-after MS]
#include "saver/guard/LockGuardClient.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: guard-parent GUARD_PROGRAM [--unlock-after MS]\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("guard-parent"));
    window.setStyleSheet(QStringLiteral("background: rgb(30, 60, 200)"));
    window.setGeometry(900, 450, 300, 200);
    window.show();

    // The kiosk's keyboard grab, retried until it holds.
    auto* grab = new QTimer(&window);
    QObject::connect(grab, &QTimer::timeout, &window, [&window, grab] {
        if (window.windowHandle() && window.windowHandle()->setKeyboardGrabEnabled(true)) {
            std::printf("parent grabbed the keyboard\n");
            std::fflush(stdout);
            grab->stop();
        }
    });
    grab->start(100);

    orbo::guard::LockGuardClient guard;
    guard.setProgram(args[1]);
    QObject::connect(&guard, &orbo::guard::LockGuardClient::guardExited, [](int code) {
        std::printf("guard exited %d\n", code);
        std::fflush(stdout);
    });
    if (!guard.start(qgetenv("DISPLAY"))) return 1;
    std::printf("guard %d\n", static_cast<int>(guard.pid()));
    std::fflush(stdout);

    int at = args.indexOf(QStringLiteral("--unlock-after"));
    if (at > 0 && at + 1 < args.size()) {
        QTimer::singleShot(args[at + 1].toInt(), [&] {
            guard.unlocked();
            std::printf("told the guard: unlocked\n");
            std::fflush(stdout);
        });
    }
    return app.exec();
}
