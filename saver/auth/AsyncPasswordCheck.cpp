// The worker thread and the hand-back of the account-password check.
#include "saver/auth/AsyncPasswordCheck.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <memory>

namespace orbo::auth {
namespace {

// Its own pool: a check can sit in PAM's fail delay for seconds and should not hold up (or wait
// behind) other background work.
QThreadPool& checkPool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(2);
    return pool;
}

} // namespace

void verifyPasswordAsync(SecretBuffer password, QObject* context, VerifyCallback done, const char* service) {
    auto secret = std::make_shared<SecretBuffer>(std::move(password));
    QPointer<QObject> target(context);
    QThread* targetThread = context ? context->thread() : nullptr;
    if (!targetThread) return;
    std::string serviceName = service ? service : kPamService;
    checkPool().start([secret, target, targetThread, done = std::move(done), serviceName]() mutable {
        VerifyResult result = checkAccountPassword(*secret, serviceName.c_str());
        secret->clear();
        secret.reset();
        // A relay on the target's thread: its queued call is dropped with it, and the QPointer is
        // read on the thread that owns the target, so a target deleted meanwhile is never touched.
        auto* relay = new QObject;
        relay->moveToThread(targetThread);
        QMetaObject::invokeMethod(
            relay,
            [relay, target, done = std::move(done), result = std::move(result)]() {
                if (target && done) done(result);
                relay->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

SecretBuffer takeSecret(QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretBuffer secret(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    wipeBytes(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (!text.isEmpty()) {
        QChar* chars = text.data(); // detaches if shared; the shared copy is the caller's to clear
        wipeBytes(chars, static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
    return secret;
}

} // namespace orbo::auth
