// Runs the account-password check on a worker thread and hands the result back on the thread of
// a context object (the GUI thread for SaverManager). The password travels in a SecretBuffer that
// is wiped on the worker as soon as PAM returns.
//
//   auth::SecretBuffer secret = auth::takeSecret(field.text);   // the QString is wiped
//   bool started = auth::verifyPasswordAsync(std::move(secret), this, [this](const auth::VerifyResult& r) {
//       ... on the GUI thread; not called once `this` is gone
//   });
//
// A PAM call cannot be cancelled: a caller that gives up on a check (it took too long) just drops
// its answer; the worker runs on until PAM returns and wipes its copy of the password then. Each
// check has a thread of its own, so one stuck in PAM never holds up the next; at most
// maxChecksInFlight run at once, and beyond that no new check starts.
#pragma once

#include "saver/auth/AccountPassword.h"
#include "saver/auth/SecretBuffer.h"

#include <QObject>
#include <QString>
#include <functional>

namespace orbo::auth {

using VerifyCallback = std::function<void(const VerifyResult&)>;

inline constexpr int maxChecksInFlight = 4; // the one being waited for and three given up on

// Call on context's thread. Never blocks; `done` runs on that thread, later, only if context
// still exists.
// False (the password wiped, `done` never called) when maxChecksInFlight checks are still
// waiting for PAM.
bool verifyPasswordAsync(SecretBuffer password, QObject* context, VerifyCallback done,
                         const char* service = pamService);

// Checks running now, the ones given up on included.
int checksInFlight();

// Moves text into a SecretBuffer as UTF-8 and overwrites the QString's characters before
// clearing it, so the typed password does not linger in the widget's string.
SecretBuffer takeSecret(QString& text);

} // namespace orbo::auth
