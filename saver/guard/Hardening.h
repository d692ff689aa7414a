// Process-level protection of the lock guard: signals that could end it are ignored, its OOM
// score is lowered as far as the kernel lets this user, and its memory is locked where allowed.
#pragma once

#include <string>

namespace orbo::guard {

// Ignores every catchable signal whose default would end or stop the process (TERM, INT, HUP,
// QUIT, USR1/2, ALRM, PIPE, TSTP, TTIN, TTOU, ...). The signals of a crash (SEGV, BUS, ILL, FPE,
// ABRT, SYS) are ignored when another process sends them (kill, sigqueue); a real fault, and
// abort() of this process, still end it with the signal's default action (the keeper then holds
// the lock). SIGKILL and SIGSTOP cannot be ignored by anyone.
void ignoreEndingSignals();

// Writes the lowest value /proc/self/oom_score_adj accepts (-1000 with CAP_SYS_RESOURCE, else
// the floor this process inherited) and says what it got, e.g. "oom_score_adj 200 -> 0".
std::string lowerOomScore();

// mlockall(MCL_CURRENT | MCL_FUTURE) when RLIMIT_MEMLOCK is unlimited; under a finite limit only
// MCL_CURRENT, because MCL_FUTURE would make later allocations (PAM loading its modules) fail once
// the limit is reached. Says what it did.
std::string lockMemory();

// Closes every descriptor above `keep` that the parent may have leaked into us.
void closeOtherDescriptors(int keep);

} // namespace orbo::guard
