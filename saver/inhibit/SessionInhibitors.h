// The desktop's idle inhibitors, asked over D-Bus: logind's (ListInhibitors on the system bus,
// the ones `systemd-inhibit --what=idle` and many players take), GNOME's session manager
// (IsInhibited with the idle flag) and the freedesktop power-management service that KDE and
// Xfce offer (HasInhibit, which also covers org.freedesktop.ScreenSaver inhibitions there).
// Services that are not running are not started. A service that does not answer within
// callTimeoutMs is left out for a while, so a hung one cannot stall the picture again and again.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace orbo::inhibit {

class SessionInhibitors {
public:
    static constexpr int callTimeoutMs = 300;
    static constexpr double quietAfterTimeout = 300.0; // seconds a hung service is left out

    // now() gives seconds on any steady clock.
    SessionInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus, pid_t ownPid,
                      std::function<double()> now);

    // Who holds idle off ("logind: vlc (Playing video)"), or none.
    std::optional<QString> holder();

private:
    struct Service {
        QString name;
        double quietUntil = 0;
    };
    std::optional<QString> logind();
    std::optional<QString> gnomeSession();
    std::optional<QString> powerManagement();
    // The reply to a call, or none when the service is not there, failed, or is left out.
    std::optional<QDBusMessage> ask(Service& service, QDBusConnection& bus, QDBusMessage call);

    QDBusConnection system_;
    QDBusConnection session_;
    pid_t ownPid_;
    std::function<double()> now_;
    Service logind_{QStringLiteral("org.freedesktop.login1")};
    Service gnome_{QStringLiteral("org.gnome.SessionManager")};
    Service power_{QStringLiteral("org.freedesktop.PowerManagement")};
};

} // namespace orbo::inhibit
