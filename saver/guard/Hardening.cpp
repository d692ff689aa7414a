// Signals, OOM score, memory locking and inherited descriptors of the lock guard.
#include "saver/guard/Hardening.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace orbo::guard {
namespace {

bool readOomScore(int* value) {
    FILE* f = std::fopen("/proc/self/oom_score_adj", "r");
    if (!f) return false;
    bool ok = std::fscanf(f, "%d", value) == 1;
    std::fclose(f);
    return ok;
}

bool writeOomScore(int value) {
    int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", value);
    bool ok = write(fd, text, static_cast<size_t>(n)) == n;
    close(fd);
    return ok;
}

// A crash signal: one sent by another process (si_code SI_USER, SI_QUEUE, SI_TKILL, ... are all
// <= 0) changes nothing and is ignored. A real fault (si_code > 0) or this process's own abort()
// gets the default action back; returning re-runs the faulting instruction (or abort() raises
// again), which then ends the process as the signal means to.
void onCrashSignal(int number, siginfo_t* info, void*) {
    if (info && info->si_code <= 0 && info->si_pid != getpid()) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
}

} // namespace

void ignoreEndingSignals() {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                           SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU,   SIGPOLL, SIGPROF, SIGVTALRM,
                           SIGXCPU, SIGXFSZ, SIGTRAP, SIGSTKFLT, SIGPWR};
    for (int s : signals)
        std::signal(s, SIG_IGN);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        std::signal(s, SIG_IGN);
    struct sigaction crash {};
    crash.sa_sigaction = onCrashSignal;
    crash.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&crash.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS})
        sigaction(s, &crash, nullptr);
}

std::string lowerOomScore() {
    int before = 0;
    if (!readOomScore(&before)) return "oom_score_adj unreadable";
    // The kernel lets a process without CAP_SYS_RESOURCE go down only to the lowest value a
    // privileged process set for it; find that floor by bisection.
    int accepted = before;
    if (writeOomScore(-1000)) {
        accepted = -1000;
    } else {
        int refused = -1000;
        while (accepted - refused > 1) {
            int mid = refused + (accepted - refused) / 2;
            if (writeOomScore(mid))
                accepted = mid;
            else
                refused = mid;
        }
        writeOomScore(accepted);
    }
    int after = before;
    readOomScore(&after);
    return "oom_score_adj " + std::to_string(before) + " -> " + std::to_string(after);
}

std::string lockMemory() {
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    int flags = limit.rlim_cur == RLIM_INFINITY ? (MCL_CURRENT | MCL_FUTURE) : MCL_CURRENT;
    if (mlockall(flags) != 0)
        return std::string("memory not locked (") + std::strerror(errno) + ", RLIMIT_MEMLOCK " +
               (limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur)) + ")";
    return flags & MCL_FUTURE ? "memory locked (current and future)" : "memory locked (current pages)";
}

void closeOtherDescriptors(int keep) {
    std::vector<int> open;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != keep && fd != dirfd(dir)) open.push_back(fd);
        }
        closedir(dir);
    }
    for (int fd : open)
        close(fd);
}

} // namespace orbo::guard
