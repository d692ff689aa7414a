// The saver locked in its kiosk, with the unlock flow answering input, a scripted password
// check (the test says when and what it answers) and a scripted system box.
#pragma once

#include "SaverFixture.h"

#include <QPointer>
#include <string>
#include <vector>

namespace orbo {

// A system box whose availability and answer the test sets.
class ScriptedBox : public auth::SystemAuthBox {
public:
    using SystemAuthBox::SystemAuthBox;
    std::optional<auth::SystemAuthError> cannot; // canEvaluate fails with this
    Reply reply;
    QString reason;
    bool invalidated = false;

    bool canEvaluate(auth::SystemAuthError* error) const override {
        if (cannot && error) *error = *cannot;
        return !cannot;
    }
    void evaluate(const QString& why, Reply r) override {
        reason = why;
        reply = std::move(r);
    }
    void invalidate() override {
        invalidated = true;
        reply = nullptr;
    }
    void answer(bool ok, std::optional<auth::SystemAuthError> error = std::nullopt) {
        if (Reply r = std::exchange(reply, nullptr)) r(ok, error);
    }
};

class UnlockFixture : public SaverFixture {
protected:
    std::vector<std::string> checked;                // passwords handed to the check, in order
    std::vector<auth::VerifyCallback> pendingChecks; // their answers, not given yet
    std::vector<QPointer<ScriptedBox>> boxes;        // every system box asked for
    std::optional<auth::SystemAuthError> boxCannot;  // the next boxes cannot be shown
    bool refuseChecks = false;                       // the check cannot start (too many stuck)
    int guardLocks = 0;
    int guardUnlocks = 0;
    bool boxAppears = true; // the agent's box comes up as soon as it is asked for

    static inline const auth::SystemAuthError userCancel{auth::SystemAuthCode::userCancel,
                                                         QStringLiteral("Cancelled by the user")};
    static inline const auth::SystemAuthError noAgent{auth::SystemAuthCode::notInteractive,
                                                      QStringLiteral("no authentication agent is running")};
    static inline const auth::SystemAuthError noPolkit{auth::SystemAuthCode::notAvailable,
                                                       QStringLiteral("polkit is not running")};
    static inline const auth::SystemAuthError failed{auth::SystemAuthCode::failed,
                                                     QStringLiteral("Authentication failed")};

    // Launched with a password required, presented in the kiosk, past the input grace.
    void lock() {
        settings->setValue(keys::saverRequirePassword, true);
        ws.boxAppearsWhenWatched = boxAppears;
        launch();
        saver->setUnlockBackends({
            .verify =
                [this](auth::SecretBuffer password, QObject*, auth::VerifyCallback done) {
                    if (refuseChecks) return false;
                    checked.emplace_back(password.c_str(), password.size());
                    pendingChecks.push_back(std::move(done));
                    return true;
                },
            .newSystemBox =
                [this](QObject* parent) {
                    auto* box = new ScriptedBox(parent);
                    box->cannot = boxCannot;
                    boxes.emplace_back(box);
                    return box;
                },
        });
        saver->setLockGuard({.locked = [this] { ++guardLocks; }, .unlocked = [this] { ++guardUnlocks; }});
        startPresented();
        ws.idle = 3'600'000; // nobody at the keyboard: only the test's events count as input
        advance(SaverManager::inputGrace);
    }

    void press() { saver->handle(key()); }

    bool submit(const char* password) {
        auth::SecretBuffer typed(password, std::strlen(password));
        return saver->submitPassword(typed);
    }

    void answerCheck(const auth::VerifyResult& result) {
        ASSERT_FALSE(pendingChecks.empty());
        auth::VerifyCallback done = std::move(pendingChecks.front());
        pendingChecks.erase(pendingChecks.begin());
        done(result);
        settle();
    }

    ScriptedBox* lastBox() const { return boxes.empty() ? nullptr : boxes.back().data(); }

    void answerBox(bool ok, std::optional<auth::SystemAuthError> error = std::nullopt) {
        ASSERT_TRUE(lastBox());
        lastBox()->answer(ok, error);
        settle(); // the answer is forwarded to a later turn of the event loop
    }

    QStringList logLines() const { return saver->authNote().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QString lastLogLine() const { return logLines().value(logLines().size() - 1); }
};

} // namespace orbo
