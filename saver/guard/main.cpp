// orbo-lock-guard: keeps a password-locked screen locked when the visualizer cannot.
//
// Contract. OrboDisplay starts this guard when the locked kiosk presentation begins and keeps a
// socket to it (fd 3 here). A small thread of the visualizer writes a heartbeat every 0.1 s and
// says whether its GUI thread made progress; the GUI thread writes "unlocked" when the user
// unlocked normally (GuardProtocol.h). While heartbeats come, the guard only watches. When the
// socket closes (the visualizer died), no heartbeat comes for 2 s (it is stopped), or its GUI
// thread makes no progress for 10 s (it hangs), the guard at once maps its own black
// override-redirect window over every X screen, keeps it on top, closes the X connection of a
// stopped or hung visualizer (so its grabs and windows cannot stand in the way), takes the
// keyboard and pointer grabs (retrying every 100 ms until it has them) and asks for the account
// password itself, checked by PAM (service "orbo-visualizer") in a child process. It also starts
// its keeper (Keeper.h): a second small process whose black covers lie right beneath the guard's
// and which, should the guard die on a real fault or be killed, takes the grabs at once and starts
// a fresh guard; the guard in turn starts a new keeper should the keeper die. From take-over on,
// only the right password ends the guard, the keeper and the lock: both ignore the socket,
// SIGTERM, SIGINT, SIGHUP and every other catchable signal that would end them (the signals of a
// crash too, when another process sends them), re-map and re-raise their windows when others cover
// them, and follow screens being added. A crash of the visualizer, of a PAM module, of the window
// manager or of the guard itself therefore never unlocks; what can still end the lock is SIGKILL
// of the guard and its keeper together, or the X server going away, both needing the user's own
// rights or ending the session anyway. The guard lowers its OOM score as far as it may and locks
// its memory where allowed, so the kernel's out-of-memory killer picks the visualizer first.
//
// Usage: orbo-lock-guard [--fd N]   (N defaults to 3; DISPLAY names the X server)
// Started by the guard itself, with the other process's socket on fd 3:
//        orbo-lock-guard --keeper --guard PID --beneath WINDOW,...   (the keeper)
//        orbo-lock-guard --take-over --keeper-windows WINDOW,...     (a fresh guard)
#include "saver/guard/Cover.h"
#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"
#include "saver/guard/Hardening.h"
#include "saver/guard/Keeper.h"
#include "saver/guard/KeeperLink.h"
#include "saver/guard/Lock.h"
#include "saver/guard/PeerLink.h"
#include "saver/guard/PromptView.h"
#include "saver/guard/Watch.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <unistd.h>

using namespace orbo::guard;

namespace {

struct Options {
    enum class Mode { watch, keeper, takeOver } mode = Mode::watch;
    int fd = protocolFd;
    pid_t guard = -1;
    std::vector<Window> windows; // --beneath or --keeper-windows
};

bool parse(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--keeper") {
            options->mode = Options::Mode::keeper;
        } else if (arg == "--take-over") {
            options->mode = Options::Mode::takeOver;
        } else if (arg == "--fd" && value) {
            options->fd = std::atoi(argv[++i]);
        } else if (arg == "--guard" && value) {
            options->guard = std::atoi(argv[++i]);
        } else if ((arg == "--beneath" || arg == "--keeper-windows") && value) {
            options->windows = parseWindows(argv[++i]);
        } else {
            return false;
        }
    }
    return fcntl(options->fd, F_GETFD) >= 0;
}

// The user's character set, so keys become text as in their other programs; UTF-8 in any case,
// since a password may hold any character.
void chooseLocale() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (!chosen || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

int main(int argc, char** argv) {
    ignoreEndingSignals();
    chooseLocale();
    const pid_t parent = getppid();
    Options options;
    if (!parse(argc, argv, &options)) {
        logLine("usage: orbo-lock-guard [--fd N], with N an open descriptor (default 3)");
        return exitSetupFailed;
    }
    fcntl(options.fd, F_SETFD, FD_CLOEXEC); // the PAM child needs none of it
    closeOtherDescriptors(options.fd);
    if (options.mode == Options::Mode::keeper) {
        logLine("keeper: %s; %s", lowerOomScore().c_str(), lockMemory().c_str());
        runKeeper(options.fd, options.guard, options.windows);
    }

    Cover cover;
    std::string error;
    if (!cover.open(&error)) {
        logLine("%s", error.c_str());
        return exitSetupFailed;
    }
    PromptView prompt;
    prompt.open(cover);
    logLine("%s; %s", lowerOomScore().c_str(), lockMemory().c_str());
    KeeperLink keeper(cover);

    if (options.mode == Options::Mode::takeOver) {
        cover.show();
        cover.focus();
        keeper.adopt(options.fd, parent, options.windows);
        logLine("covered (started by keeper %d: the guard before it ended)", parent);
    } else {
        logLine("watching visualizer %d", parent);
        TakeOver why = watchVisualizer(options.fd, cover);
        close(options.fd);
        long long start = monotonicMs();
        cover.show();
        cover.focus();
        logLine("covered (%s); took %lld ms", why.reason, monotonicMs() - start);
        if (why.parentHangs) {
            int closed = cover.closeClientsOf(parent);
            logLine("closed the X connection of the hung visualizer (%d window(s))", closed);
        }
        keeper.start();
    }
    Lock lock(cover, prompt, keeper);
    if (options.mode == Options::Mode::takeOver) lock.say("Please type your password again.");
    lock.run();
}
