// Keeps orbo-lock-guard beside a locked saver: started when the kiosk presentation begins,
// beating while the lock lasts, told "unlocked" when the saver ends, and started again should
// it end by itself while the lock lasts (at most a few times, and not when it cannot run at
// all). If this process dies or hangs while locked, the guard covers the screens and asks for
// the password itself.
#pragma once

namespace orbo {

class SaverManager;
class WindowSystem;

namespace guard {
class LockGuardClient;
}

// The client becomes a child of the saver; the guard covers the window system's display. The
// window system must outlive the saver.
guard::LockGuardClient* attachLockGuard(SaverManager& saver, const WindowSystem& windowSystem);

} // namespace orbo
