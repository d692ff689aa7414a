// The worker threads and the hand-back of the account-password check.
#include "saver/auth/AsyncPasswordCheck.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace orbo::auth {
namespace {

std::atomic<int> inFlight{0};

// Where a worker delivers its answer: a small object on the context's thread, a child of the
// context so it goes with it. The worker posts to it under the mutex; its destructor takes the
// same mutex, so it is never posted to while it is being destroyed.
struct Mailbox {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

class Receiver : public QObject {
public:
    Receiver(std::shared_ptr<Mailbox> box, QObject* context) : QObject(context), box_(std::move(box)) {
        std::lock_guard lock(box_->mutex);
        box_->receiver = this;
    }
    ~Receiver() override {
        std::lock_guard lock(box_->mutex);
        box_->receiver = nullptr;
    }

private:
    std::shared_ptr<Mailbox> box_;
};

} // namespace

bool verifyPasswordAsync(SecretBuffer password, QObject* context, VerifyCallback done, const char* service) {
    if (!context || !context->thread()) return false;
    if (inFlight.fetch_add(1) >= maxChecksInFlight) {
        inFlight.fetch_sub(1);
        password.clear();
        return false;
    }
    auto box = std::make_shared<Mailbox>();
    auto* receiver = new Receiver(box, context);
    std::string serviceName = service ? service : pamService;
    // Detached: a check stuck in PAM must neither hold up the next one nor the program's exit.
    std::thread([box, secret = std::move(password), done = std::move(done), serviceName]() mutable {
        VerifyResult result = checkAccountPassword(secret, serviceName.c_str());
        secret.clear();
        inFlight.fetch_sub(1);
        std::lock_guard lock(box->mutex);
        if (!box->receiver) return;
        QObject* receiver = box->receiver;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, done = std::move(done), result = std::move(result)] {
                if (done) done(result);
                receiver->deleteLater();
            },
            Qt::QueuedConnection);
    }).detach();
    Q_UNUSED(receiver);
    return true;
}

int checksInFlight() {
    return inFlight.load();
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
