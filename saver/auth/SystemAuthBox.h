// One question to the desktop's own authentication dialog, as the unlock flow asks it: can it be
// shown here, ask it, withdraw it. SystemAuthContext asks polkit; unit tests script their own.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orbo::auth {

// Error codes, after the platform's authentication errors where one means the same.
namespace SystemAuthCode {
inline constexpr int failed = -1;            // polkit said no, or answered with an error
inline constexpr int userCancel = -2;        // the user dismissed the dialog
inline constexpr int systemCancel = -4;      // polkit cancelled the question
inline constexpr int notAvailable = -6;      // no system bus, or no polkit on it
inline constexpr int appCancel = -9;         // invalidate() was called (never delivered)
inline constexpr int invalidContext = -10;   // evaluate on a used or invalidated context
inline constexpr int notInteractive = -1004; // no authentication agent in this session
} // namespace SystemAuthCode

struct SystemAuthError {
    int code = SystemAuthCode::failed;
    QString description;
};

class SystemAuthBox : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(bool success, std::optional<SystemAuthError> error)>;
    using QObject::QObject;

    // Whether the dialog can be shown at all; the reason when not.
    virtual bool canEvaluate(SystemAuthError* error = nullptr) const = 0;
    // Asks once; `reply` runs later on this object's thread, exactly once unless invalidated.
    virtual void evaluate(const QString& reason, Reply reply) = 0;
    // Withdraws an open question; its answer is never delivered.
    virtual void invalidate() = 0;
};

} // namespace orbo::auth
