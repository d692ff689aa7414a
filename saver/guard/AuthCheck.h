// Runs the account-password check in a child process, so the cover keeps drawing and raising
// while PAM waits out its delay, and a module that crashes takes only the child with it (the
// answer is then "unavailable", never "ok").
#pragma once

#include "saver/auth/AccountPassword.h"
#include "saver/auth/SecretBuffer.h"

#include <optional>
#include <sys/types.h>

namespace orbo::guard {

class AuthCheck {
public:
    AuthCheck() = default;
    ~AuthCheck();
    AuthCheck(const AuthCheck&) = delete;
    AuthCheck& operator=(const AuthCheck&) = delete;

    // Starts a check of `password` and wipes it here at once (the child has its own copy, which
    // it wipes before it exits). False when no child could be started.
    bool start(auth::SecretBuffer& password);
    bool running() const { return child_ > 0; }
    int resultFd() const { return resultFd_; }
    // Reads the child's answer once resultFd() is readable, and reaps the child.
    auth::VerifyResult collect();

private:
    pid_t child_ = -1;
    int resultFd_ = -1;
};

} // namespace orbo::guard
