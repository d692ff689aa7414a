// The keeper: a second, small process that holds the lock should the guard die. The guard starts
// it when it takes over; it maps black covers directly beneath the guard's and stands by. When
// the guard's socket closes without "unlocked" (the guard crashed on a real fault, or was killed),
// the keeper raises its covers, takes the keyboard and pointer, and starts a fresh guard, which
// covers above it, takes the grabs over and asks for the password again. "unlocked" ends it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <vector>

namespace orbo::guard {

// peerFd: the guard's socket; guard: its pid; beneath: its cover windows, one per X screen.
[[noreturn]] void runKeeper(int peerFd, pid_t guard, const std::vector<Window>& beneath);

} // namespace orbo::guard
