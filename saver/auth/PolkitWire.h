// The D-Bus shapes of polkit's CheckAuthorization, shared by the client and the test service:
// the subject (sa{sv}) and the authorization result (bba{ss}).
#pragma once

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace orbo::auth {

inline constexpr const char* polkitService = "org.freedesktop.PolicyKit1";
inline constexpr const char* polkitPath = "/org/freedesktop/PolicyKit1/Authority";
inline constexpr const char* polkitInterface = "org.freedesktop.PolicyKit1.Authority";
inline constexpr unsigned polkitAllowUserInteraction = 0x1;

struct PolkitSubject {
    QString kind; // "unix-process", "unix-session", "system-bus-name"
    QVariantMap details;
};

struct PolkitAuthorizationResult {
    bool authorized = false;
    bool challenge = false; // not authorized, but would be after authentication
    QMap<QString, QString> details;
};

inline QDBusArgument& operator<<(QDBusArgument& arg, const PolkitSubject& subject) {
    arg.beginStructure();
    arg << subject.kind << subject.details;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitSubject& subject) {
    arg.beginStructure();
    arg >> subject.kind >> subject.details;
    arg.endStructure();
    return arg;
}
inline QDBusArgument& operator<<(QDBusArgument& arg, const PolkitAuthorizationResult& result) {
    arg.beginStructure();
    arg << result.authorized << result.challenge << result.details;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitAuthorizationResult& result) {
    arg.beginStructure();
    arg >> result.authorized >> result.challenge >> result.details;
    arg.endStructure();
    return arg;
}

// The polkit subject for this process: unix-process with pid, start-time (/proc/self/stat) and uid.
PolkitSubject ownProcessSubject();

// Registers both types with QtDBus; call before the first marshalling (safe to call often).
void registerPolkitWireTypes();

} // namespace orbo::auth

Q_DECLARE_METATYPE(orbo::auth::PolkitSubject)
Q_DECLARE_METATYPE(orbo::auth::PolkitAuthorizationResult)
