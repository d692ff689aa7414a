// The saver's lock-guard hooks over LockGuardClient.
#include "saver/LockGuardLink.h"

#include "saver/SaverLog.h"
#include "saver/SaverManager.h"
#include "saver/guard/GuardProtocol.h"
#include "saver/guard/LockGuardClient.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <memory>

namespace orbo {

namespace {

constexpr int maxRestartsPerLock = 3;

// The guard covers the X server this process shows its windows on, whatever DISPLAY said when
// we started; off X11 (a test's off-screen platform) there is nothing for it to guard.
bool pointGuardAtOurDisplay() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return false;
    qputenv("DISPLAY", DisplayString(x11->display()));
    return true;
}

} // namespace

guard::LockGuardClient* attachLockGuard(SaverManager& saver) {
    auto* client = new guard::LockGuardClient(&saver);
    auto restarts = std::make_shared<int>(0);
    saver.setLockGuard({
        .locked =
            [client, restarts] {
                if (client->running()) return;
                if (!pointGuardAtOurDisplay()) {
                    qCInfo(lcSaver) << "not on X11: the lock has no guard";
                    return;
                }
                *restarts = 0;
                client->start();
            },
        .unlocked = [client] { client->unlocked(); },
    });
    QObject::connect(
        client, &guard::LockGuardClient::guardExited, &saver, [client, restarts, &saver](int code) {
            if (!saver.guardHoldsLock() || code == guard::exitSetupFailed ||
                *restarts >= maxRestartsPerLock) {
                qCWarning(lcSaver) << "the lock guard ended with" << code << "; the lock has no guard now";
                return;
            }
            ++*restarts;
            qCWarning(lcSaver) << "the lock guard ended with" << code << "while locked; starting it again";
            client->start();
        });
    return client;
}

} // namespace orbo
