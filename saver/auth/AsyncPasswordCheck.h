// Runs the account-password check on a worker thread and hands the result back on the thread of
// a context object (the GUI thread for SaverManager). The password travels in a SecretBuffer that
// is wiped on the worker as soon as PAM returns.
//
//   auth::SecretBuffer secret = auth::takeSecret(field.text);   // the QString is wiped
//   auth::verifyPasswordAsync(std::move(secret), this, [this](const auth::VerifyResult& r) {
//       ... on the GUI thread; not called once `this` is gone
//   });
#pragma once

#include "saver/auth/AccountPassword.h"
#include "saver/auth/SecretBuffer.h"

#include <QObject>
#include <QString>
#include <functional>

namespace orbo::auth {

using VerifyCallback = std::function<void(const VerifyResult&)>;

// Never blocks the caller; `done` runs on context's thread, later, only if context still exists.
void verifyPasswordAsync(SecretBuffer password, QObject* context, VerifyCallback done,
                         const char* service = kPamService);

// Moves text into a SecretBuffer as UTF-8 and overwrites the QString's characters before
// clearing it, so the typed password does not linger in the widget's string.
SecretBuffer takeSecret(QString& text);

} // namespace orbo::auth
