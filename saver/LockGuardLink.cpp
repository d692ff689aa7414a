// The saver's lock-guard hooks over LockGuardClient.
#include "saver/LockGuardLink.h"

#include "saver/SaverLog.h"
#include "saver/SaverManager.h"
#include "saver/WindowSystem.h"
#include "saver/guard/GuardProtocol.h"
#include "saver/guard/LockGuardClient.h"

#include <memory>

namespace orbo {

namespace {

constexpr int maxRestartsPerLock = 3;

} // namespace

guard::LockGuardClient* attachLockGuard(SaverManager& saver, const WindowSystem& windowSystem) {
    auto* client = new guard::LockGuardClient(&saver);
    auto restarts = std::make_shared<int>(0);
    // The guard covers the X server this process shows its windows on, whatever DISPLAY said
    // when we started; off X11 (a test's off-screen platform) there is nothing for it to guard.
    const auto startGuard = [client, &windowSystem] {
        const QByteArray display = windowSystem.displayName();
        if (display.isEmpty()) {
            qCInfo(lcSaver) << "not on X11: the lock has no guard";
            return;
        }
        client->start(display);
    };
    saver.setLockGuard({
        .locked =
            [client, restarts, startGuard] {
                if (client->running()) return;
                *restarts = 0;
                startGuard();
            },
        .unlocked = [client] { client->unlocked(); },
    });
    QObject::connect(
        client, &guard::LockGuardClient::guardExited, &saver, [restarts, &saver, startGuard](int code) {
            if (!saver.guardHoldsLock() || code == guard::exitSetupFailed ||
                *restarts >= maxRestartsPerLock) {
                qCWarning(lcSaver) << "the lock guard ended with" << code << "; the lock has no guard now";
                return;
            }
            ++*restarts;
            qCWarning(lcSaver) << "the lock guard ended with" << code << "while locked; starting it again";
            startGuard();
        });
    return client;
}

} // namespace orbo
