// What OrboDisplay and orbo-lock-guard say to each other over the socket pair the guard is
// started with (its end is fd 3): single bytes from the visualizer, nothing back.
//   'H'  heartbeat, every 0.5 s while the screen is locked
//   'U'  the user unlocked normally: the guard exits at once without covering
// End of file (the visualizer died) or 2 s without a byte (it hangs) makes the guard take over.
// Once it covers, the guard reads no more: only the account password ends it then.
#pragma once

namespace orbo::guard {

inline constexpr char kHeartbeat = 'H';
inline constexpr char kUnlocked = 'U';
inline constexpr int kHeartbeatIntervalMs = 500;
inline constexpr int kHeartbeatTimeoutMs = 2000;
inline constexpr int kProtocolFd = 3;

// The guard's exit status.
enum ExitCode : int {
    exitToldUnlocked = 0,       // 'U' arrived while watching
    exitSetupFailed = 2,        // bad arguments, no X display: nothing was covered
    exitUnlockedByPassword = 3, // it took over and the account password was typed into it
};

} // namespace orbo::guard
