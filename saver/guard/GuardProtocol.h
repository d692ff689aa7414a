// What OrboDisplay and orbo-lock-guard say to each other over the socket pair the guard is
// started with (its end is fd 3): single bytes from the visualizer, nothing back.
//   'H'  heartbeat, every 0.1 s from a thread of its own while the screen is locked
//   'P'  the same, and the GUI thread has made progress since the last byte (its event loop ran)
//   'U'  the user unlocked normally: the guard exits at once without covering
// The guard takes over when the socket ends (the visualizer died), when no byte comes for 2 s
// (the process is stopped, or starved for good), or when no 'P' comes for 10 s (its GUI thread
// hangs while the process lives). A GUI thread that is merely slow, a frame that takes seconds on
// a loaded machine, does not count as a hang. Once it covers, the guard reads no more: only the
// account password ends it then.
#pragma once

namespace orbo::guard {

inline constexpr char heartbeatByte = 'H';
inline constexpr char progressByte = 'P';
inline constexpr char unlockedByte = 'U';
inline constexpr int heartbeatIntervalMs = 100;
inline constexpr int heartbeatTimeoutMs = 2000;
inline constexpr int progressStampMs = 250; // how often the GUI thread marks its progress
inline constexpr int progressTimeoutMs = 10000;
inline constexpr int protocolFd = 3;

// The guard's exit status.
enum ExitCode : int {
    exitToldUnlocked = 0,       // 'U' arrived while watching
    exitSetupFailed = 2,        // bad arguments, no X display: nothing was covered
    exitUnlockedByPassword = 3, // it took over and the account password was typed into it
};

} // namespace orbo::guard
