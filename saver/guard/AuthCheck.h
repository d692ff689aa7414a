// Runs the account-password check in a child process, so the cover keeps drawing and raising
// while PAM waits out its delay, and a module that crashes takes only the child with it (the
// answer is then "unavailable", never "ok"). A check that hangs is given up: its child is killed
// (its copy of the password goes with it) and reaped later; a few children the kernel cannot
// end at once may wait for that, more and no new check starts.
#pragma once

#include "saver/auth/AccountPassword.h"
#include "saver/auth/SecretBuffer.h"

#include <optional>
#include <sys/types.h>
#include <vector>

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
    // Milliseconds since the running check started.
    long long runningFor() const;
    int resultFd() const { return resultFd_; }
    // Reads the child's answer once resultFd() is readable, and reaps the child.
    auth::VerifyResult collect();
    // Gives the running check up: no answer will come from it.
    void abandon();
    // Reaps given-up children that have ended; call now and then.
    void reapAbandoned();

    static constexpr std::size_t maxAbandoned = 3;

private:
    pid_t child_ = -1;
    int resultFd_ = -1;
    long long startedAt_ = 0;
    std::vector<pid_t> abandoned_;
};

} // namespace orbo::guard
