#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orbo {

namespace {

Q_LOGGING_CATEGORY(lcQuit, "orbo.app")

int wakeFd = -1; // written by the handler, read on the main thread

void onSignal(int number) {
    // Only async-signal-safe calls here: one byte into the pipe, errno kept.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &byte, 1);
    errno = saved;
}

} // namespace

void quitOnTerminationSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcQuit) << "cannot watch for termination signals; they end the program at once";
        return;
    }
    wakeFd = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        char byte = 0;
        while (::read(fd, &byte, 1) > 0) {
        }
        qCInfo(lcQuit).noquote() << "signal" << int(byte) << "received; quitting";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND; // a second signal takes the default way
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace orbo
