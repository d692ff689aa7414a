// SaverManager: the unlock flow. Input while the saver is locked opens the unlock card; its
// password is checked with PAM on a worker thread; where that is impossible, the desktop's own
// authentication box (polkit) asks instead. A box that cannot be shown never unlocks: the
// screen stays locked and the card is offered again. Also the short attempt log and the lock
// guard's two calls.
#include "audio/DisplayModel.h"
#include "saver/SaverLog.h"
#include "saver/SaverManager.h"
#include "saver/auth/SystemAuthContext.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStringList>

namespace orbo {

namespace {

QString describeError(const std::optional<auth::SystemAuthError>& error) {
    if (!error || error->description.isEmpty()) return QStringLiteral("no reason given");
    return error->description;
}

bool verifyOnWorker(auth::SecretBuffer password, QObject* context, auth::VerifyCallback done) {
    return auth::verifyPasswordAsync(std::move(password), context, std::move(done));
}

} // namespace

// ---- deciding what input asks for ----------------------------------------------------------

void SaverManager::requestUnlock() {
    if (unlock_.systemBoxUp || unlock_.backendUnavailable) {
        requestSystemUnlock();
        return;
    }
    const double now = clock_.now();
    if (promptShown()) {
        unlock_.promptActivity = now; // the card stays open
        return;
    }
    if (now - unlock_.lastDenied > refusalGap) showPrompt();
}

void SaverManager::pauseModel(bool paused) {
    if (display_) display_->setPaused(paused);
}

// ---- the card ------------------------------------------------------------------------------

void SaverManager::showPrompt() {
    abandonCheck(); // a new card never waits on an older card's check
    const double now = clock_.now();
    card_.setMessage(QString());
    card_.setCheckNote(QString());
    unlock_.promptActivity = now;
    setPromptShown(true);
    setAuthenticating(true);
    pauseModel(true);
    unlock_.startedAt = now;
    showCursorOnce();
    reclaimFocus();
    card_.askForFocus();
    unlock_.promptTimer = clock_.every(promptTimerPeriod, [this] {
        if (promptShown() && !unlock_.verifying && clock_.now() - unlock_.promptActivity > promptIdleTimeout)
            hidePrompt(false);
    });
    logAuth(QStringLiteral("password box opened"));
}

void SaverManager::hidePrompt(bool dismissed) {
    if (!promptShown()) return;
    abandonCheck();
    unlock_.promptTimer.reset();
    setPromptShown(false);
    setAuthenticating(false);
    pauseModel(false);
    card_.setMessage(QString());
    if (dismissed) unlock_.lastDenied = clock_.now() + cancelHoldOff;
    if (active()) {
        hideCursorOnce();
        reclaimFocus();
    }
}

bool SaverManager::submitPassword(auth::SecretBuffer& password) {
    if (!promptShown() || unlock_.verifying || password.empty()) return false;
    unlock_.verifying = true;
    unlock_.promptActivity = clock_.now();
    card_.setMessage(QStringLiteral("Checking..."));
    card_.setCheckNote(QString());
    auth::SecretBuffer secret = std::move(password); // the field keeps nothing
    const quint64 attempt = ++unlock_.checkAttempt;
    unlock_.checkTimer = clock_.after(checkTimeout, [this] { checkGaveNoAnswer(); });
    const auto& check = backends_.verify ? backends_.verify : verifyOnWorker;
    auto answer = [this, attempt](const auth::VerifyResult& result) { passwordChecked(result, attempt); };
    if (!check(std::move(secret), this, answer)) {
        abandonCheck();
        qCWarning(lcSaver) << "no password check started: earlier ones are still waiting for PAM";
        logAuth(QStringLiteral("cannot check the password now: earlier checks have not answered"));
        card_.setMessage(QStringLiteral("Could not check the password: earlier checks have not answered yet. "
                                        "Try again shortly."));
        card_.askForFocus();
    }
    return true;
}

// A PAM call cannot be cancelled: the check is given up and its answer, should it come, is
// dropped (its number is no longer unlock_.checkAttempt); the worker wipes its copy of the password when
// PAM returns. The next attempt starts a fresh check.
void SaverManager::abandonCheck() {
    if (!unlock_.verifying) return;
    ++unlock_.checkAttempt;
    unlock_.verifying = false;
    unlock_.checkTimer.reset();
}

void SaverManager::checkGaveNoAnswer() {
    if (!unlock_.verifying) return;
    abandonCheck();
    if (!active() || !promptShown()) return;
    qCWarning(lcSaver) << "the password check gave no answer in" << checkTimeout << "s; given up";
    logAuth(QStringLiteral("the password check gave no answer in 15 s"));
    card_.setMessage(QStringLiteral("Could not check the password: no answer in 15 s. Try again."));
    card_.askForFocus();
    unlock_.promptActivity = clock_.now();
}

void SaverManager::passwordChecked(const auth::VerifyResult& result, quint64 attempt) {
    if (!unlock_.verifying || attempt != unlock_.checkAttempt) return; // a check given up on
    unlock_.verifying = false;
    unlock_.checkTimer.reset();
    if (!active() || !promptShown()) return; // the card closed meanwhile
    QStringList said;
    for (const std::string& line : result.messages)
        said.append(QString::fromStdString(line));
    card_.setCheckNote(said.join(QLatin1Char('\n')));
    switch (result.kind) {
    case auth::VerifyResult::Kind::ok:
        if (result.expired) {
            // The right password proves who is here: the saver ends, and says what must be done.
            logAuth(QStringLiteral("password accepted; it has expired"));
            setNotice(QStringLiteral("Your password has expired: change it soon (for example with passwd)."));
        } else {
            logAuth(QStringLiteral("password accepted"));
        }
        stop();
        return;
    case auth::VerifyResult::Kind::wrong:
        logAuth(QStringLiteral("wrong password"));
        card_.setMessage(QStringLiteral("That password did not work."));
        card_.countWrong();
        card_.askForFocus();
        unlock_.promptActivity = clock_.now();
        return;
    case auth::VerifyResult::Kind::unavailable:
        break;
    }
    const QString reason = QString::fromStdString(result.reason);
    qCWarning(lcSaver) << "the password cannot be checked here:" << reason;
    logAuth(QStringLiteral("cannot check the password here (%1); using the system box").arg(reason));
    unlock_.backendUnavailable = true;
    unlock_.promptTimer.reset();
    setPromptShown(false);
    setAuthenticating(false);
    card_.setMessage(QString());
    requestSystemUnlock();
}

// ---- the system box ------------------------------------------------------------------------

void SaverManager::dropSystemBox() {
    if (auto* box = qobject_cast<auth::SystemAuthBox*>(unlock_.context.data())) {
        box->invalidate();
        box->deleteLater();
    }
    unlock_.context = nullptr;
}

void SaverManager::requestSystemUnlock() {
    const double now = clock_.now();
    if (unlock_.systemBoxUp) {
        if (now - unlock_.startedAt <= systemBoxStale) return; // still up: nothing more to ask
        qCInfo(lcSaver) << "the system password box is stale; asking again";
        dropSystemBox();
        setAuthenticating(false);
        unlock_.systemBoxUp = false;
        pauseModel(false);
        if (shown_.kiosk || shown_.lockCovers) reclaimFocus();
    }
    if (now - unlock_.lastDenied <= refusalGap) return;

    dropSystemBox();
    auth::SystemAuthBox* box =
        backends_.newSystemBox ? backends_.newSystemBox(this) : new auth::SystemAuthContext(this);
    unlock_.context = box;
    auth::SystemAuthError why{auth::SystemAuthCode::notAvailable, QString()};
    if (!box->canEvaluate(&why)) {
        unlock_.context = nullptr;
        box->deleteLater();
        cannotAskForPassword(why);
        return;
    }
    setNotice(QString());
    setAuthenticating(true);
    unlock_.systemBoxUp = true;
    pauseModel(true);
    unlock_.startedAt = now;
    showCursorOnce();
    shieldSystemBox(); // the box alone comes up above the saver and gets the keys
    qCInfo(lcSaver) << "asking the system password box";
    QPointer<auth::SystemAuthBox> asked(box);
    box->evaluate(QString::fromLatin1(systemBoxReason),
                  [this, asked, now](bool ok, std::optional<auth::SystemAuthError> error) {
                      // Forwarded to a later turn of the event loop before anything changes.
                      QMetaObject::invokeMethod(
                          this, [this, asked, now, ok, error] { systemBoxAnswered(asked, now, ok, error); },
                          Qt::QueuedConnection);
                  });
}

void SaverManager::systemBoxAnswered(auth::SystemAuthBox* box, double askedAt, bool ok,
                                     std::optional<auth::SystemAuthError> error) {
    const double took = clock_.now() - askedAt;
    if (box) box->deleteLater();
    if (!box || box != unlock_.context) {
        // A box from before a stop: its answer goes into the log and changes nothing else.
        recordAuth(ok, error, took);
        return;
    }
    setAuthenticating(false);
    unlock_.systemBoxUp = false;
    pauseModel(false);
    unlock_.context = nullptr;
    recordAuth(ok, error, took);
    if (ok) {
        unlock_.retries = 0;
        stop();
        return;
    }
    if (error && (error->code == auth::SystemAuthCode::notInteractive ||
                  error->code == auth::SystemAuthCode::notAvailable)) {
        cannotAskForPassword(error); // no agent, or polkit went away: no box could be shown
        return;
    }
    const bool mayRetry = !error || error->code != auth::SystemAuthCode::userCancel;
    if (active() && mayRetry && took < quickSystemClose && unlock_.retries < maxReaskings) {
        ++unlock_.retries;
        setNotice(QStringLiteral("The password box was closed by the system (%1); asking again.")
                      .arg(describeError(error)));
        unlock_.reaskTimer = clock_.after(reaskDelay, [this] {
            if (active() && !authenticating()) requestSystemUnlock();
        });
        return;
    }
    unlock_.retries = 0;
    unlock_.lastDenied = clock_.now();
    if (!active()) return;
    if (!shown_.kiosk && !shown_.lockCovers)
        activateApplication();
    else
        reclaimFocus();
    hideCursorOnce();
}

// A lock that opened because its authentication broke would be no lock: the saver stays, says
// why, and the next input offers the card again, so a passing fault locks no one out.
void SaverManager::cannotAskForPassword(const std::optional<auth::SystemAuthError>& error) {
    qCWarning(lcSaver) << "cannot show the system password box:" << describeError(error)
                       << "; the screen stays locked";
    setNotice(QStringLiteral("Could not ask for a password (%1); the screen stays locked.")
                  .arg(describeError(error)));
    card_.setNotice(notice());
    unlock_.backendUnavailable = false;
    unlock_.retries = 0;
    if (!authenticating()) pauseModel(false);
    if (!active()) return;
    reclaimFocus();
    hideCursorOnce();
}

// ---- the attempt log -----------------------------------------------------------------------

void SaverManager::logAuth(const QString& message) {
    QStringList lines = authNote().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto unixMs = qint64((clock_.now() + referenceDateUnixSeconds) * 1000.0);
    const QString time =
        QDateTime::fromMSecsSinceEpoch(unixMs).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    lines.append(time + QStringLiteral(": ") + message);
    while (lines.size() > authNoteLines)
        lines.removeFirst();
    setAuthNote(lines.join(QLatin1Char('\n')));
}

void SaverManager::recordAuth(bool ok, const std::optional<auth::SystemAuthError>& error, double took) {
    QString result = QStringLiteral("failed");
    if (ok)
        result = QStringLiteral("accepted");
    else if (error)
        result = QStringLiteral("%1 (code %2)").arg(error->description).arg(error->code);
    logAuth(QStringLiteral("password box %1 after %2 s").arg(result, QString::asprintf("%.1f", took)));
}

// ---- the lock guard ------------------------------------------------------------------------

void SaverManager::lockGuardLocked() {
    if (!lockGuard_.locked) return;
    guardLocked_ = true;
    lockGuard_.locked();
}

void SaverManager::lockGuardUnlocked() {
    if (!guardLocked_) return;
    guardLocked_ = false;
    if (lockGuard_.unlocked) lockGuard_.unlocked();
}

} // namespace orbo
