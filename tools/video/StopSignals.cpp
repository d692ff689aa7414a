/*
 * Keeps the first SIGINT or SIGTERM in an atomic for the render loop to poll through received; any
 * later one removes the partial file and exits. install copies the path into a fixed buffer, so
 * the handler needs no allocation.
 */
#include "tools/video/StopSignals.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace orbo::tool::StopSignals {

namespace {

std::atomic<int> first{0};
char partial[4096] = {};

// Signal context: only async-signal-safe calls (unlink, _exit) and a lock-free atomic.
void onSignal(int signal) {
    int none = 0;
    // Only the first signal stores its number and returns.
    if (first.compare_exchange_strong(none, signal)) return;
    if (partial[0]) unlink(partial);
    // The exit status follows the shell convention: SIGINT (2) gives 130.
    _exit(128 + signal);
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

void install(const char* partialPath) {
    // The array's last byte is never written, so the copy always stays terminated.
    std::strncpy(partial, partialPath, sizeof partial - 1);
    first = 0;
    setHandler(SIGINT, onSignal);
    setHandler(SIGTERM, onSignal);
}

void uninstall() {
    setHandler(SIGINT, SIG_DFL);
    setHandler(SIGTERM, SIG_DFL);
    partial[0] = '\0';
}

Scope::Scope(const QString& partialPath) {
    install(QFile::encodeName(partialPath).constData());
}

int received() {
    return first.load();
}

} // namespace orbo::tool::StopSignals
