// Asks what the screen saver's idle check asks before an idle start, from the outside, for the
// inhibitor tests:
//   inhibit-probe ask              prints "held by WHO" or "free"
//   inhibit-probe suspend SECONDS  holds the X screen saver suspended (as a film player does),
//                                  prints "suspended" and exits after SECONDS
//   inhibit-probe ask-suspended    suspends the X screen saver itself, then asks: a process's
//                                  own suspension must not count, so this prints "free"
// The X display is DISPLAY; the buses are the environment's.
#include "saver/inhibit/IdleInhibitors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <cstdio>
#include <unistd.h>

using namespace orbo::inhibit;

namespace {

int ask(Display* display) {
    QElapsedTimer clock;
    clock.start();
    IdleInhibitors inhibitors(display,
                              SessionInhibitors(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                                ::getpid(),
                                                [&clock] { return double(clock.elapsed()) / 1000.0; }),
                              ::getpid());
    const auto who = inhibitors.holder();
    std::printf("%s\n", who ? qPrintable(QStringLiteral("held by ") + *who) : "free");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "inhibit-probe: no X display\n");
        return 2;
    }
    const QString mode = args.value(1);
    if (mode == QLatin1String("ask")) return ask(display);
    if (mode == QLatin1String("suspend") || mode == QLatin1String("ask-suspended")) {
        XScreenSaverSuspend(display, True);
        XSync(display, False);
        if (mode == QLatin1String("ask-suspended")) return ask(display);
        std::printf("suspended\n");
        std::fflush(stdout);
        QThread::sleep(args.value(2).toULong());
        return 0;
    }
    std::fprintf(stderr, "usage: inhibit-probe ask | suspend SECONDS | ask-suspended\n");
    return 2;
}
