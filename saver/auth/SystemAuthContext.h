// SystemAuthContext asks the desktop's own authentication dialog (polkit, over the system bus)
// whether the user at the keyboard is the account owner, for the action
// "org.orbo.visualizer.unlock-screen-saver" (auth_self, packaging/polkit). One context answers one
// question, like the platform's authentication context it stands in for:
//
//   auto* box = new auth::SystemAuthContext(this);
//   auth::SystemAuthError why;
//   if (!box->canEvaluate(&why)) { ... why.description ... }
//   box->evaluate("end the Orbo Visualizer screen saver", [](bool ok, std::optional<auth::SystemAuthError> e)
//   {
//       ... on the GUI thread; e->code == auth::SystemAuthCode::userCancel when dismissed
//   });
//   box->invalidate();   // cancels the dialog; a late answer is dropped, evaluate cannot be used again
//
// Nothing here blocks on polkit: canEvaluate asks only the bus daemon (a 1 s bound), evaluate is
// an asynchronous call with no time-out of its own (the dialog may stay up as long as the user
// likes; the unlock flow replaces a stale one).
//
// polkit shows the message of the action from the policy file; it refuses details such as a
// custom message from callers that are not root ("Only trusted callers (e.g. uid 0) can use
// CheckAuthorization() and pass details"), so `reason` goes only into our log.
#pragma once

#include "saver/auth/SystemAuthBox.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace orbo::auth {

inline constexpr const char* unlockActionId = "org.orbo.visualizer.unlock-screen-saver";

class SystemAuthContext : public SystemAuthBox {
    Q_OBJECT
public:
    explicit SystemAuthContext(QObject* parent = nullptr); // the system bus
    SystemAuthContext(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SystemAuthContext() override;

    // Yes when a system bus is connected and polkit owns (or can be started for) its name. A missing
    // authentication agent cannot be seen from outside; evaluate then answers notInteractive.
    bool canEvaluate(SystemAuthError* error = nullptr) const override;
    // Asks once; `reply` runs later on this object's thread, exactly once unless invalidated.
    void evaluate(const QString& reason, Reply reply) override;
    // Withdraws an open question (CancelCheckAuthorization); its answer is ignored.
    void invalidate() override;
    bool evaluating() const { return watcher_ != nullptr; }

private:
    void answer(QDBusPendingCallWatcher* watcher);
    void replyLater(Reply reply, SystemAuthError error);

    QDBusConnection bus_;
    QPointer<QDBusPendingCallWatcher> watcher_;
    Reply reply_;
    QString cancellationId_;
    bool used_ = false;
    bool invalidated_ = false;
};

} // namespace orbo::auth
