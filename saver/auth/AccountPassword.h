// The account-password check: is this the password of the user running us? Plain C++ over PAM
// (service "orbo-visualizer"), no Qt, so the lock guard links it too. Blocking: PAM waits out
// its own delay after a wrong password (about 2 s with Debian's pam_unix), so call it off the
// GUI thread (verifyPasswordAsync) or in a child process (the guard).
//
// The conversation: the first hidden prompt (the password question) is answered with the
// password, and only that one. A second hidden prompt (a one-time code, a PIN, or a module asking
// for the password again without use_first_pass) and every visible prompt end the conversation
// unanswered: the password is never handed to a question it was not typed for, and the check
// ends as unavailable, naming the question, so the caller can turn to a way of asking that can
// answer it. Info and error messages (PAM_TEXT_INFO, PAM_ERROR_MSG) are kept in `messages`, for
// the caller to show.
//
// How PAM's answers map to the three outcomes:
//   ok           pam_authenticate and pam_acct_mgmt succeed, or the account step says the password
//                has expired and must be changed (PAM_NEW_AUTHTOK_REQD: the right password still
//                proves who is at the keyboard; `expired` says so).
//   wrong        pam_authenticate says PAM_AUTH_ERR or PAM_MAXTRIES: the stack checked and refused.
//   unavailable  everything else, with pam_strerror's text: pam_start failing (no service file and
//                no "other" stack), a module that cannot be loaded (PAM_MODULE_UNKNOWN,
//                PAM_SYMBOL_ERR), PAM_ABORT, PAM_SYSTEM_ERR, PAM_BUF_ERR, PAM_SERVICE_ERR,
//                PAM_AUTHINFO_UNAVAIL (the password store cannot be reached), PAM_CRED_INSUFFICIENT,
//                PAM_USER_UNKNOWN (the stack does not know this account, so no password could ever
//                pass), a question left unanswered (above; whatever the module then returns), and
//                any refusal by pam_acct_mgmt (expired or locked account): none of them says
//                anything about the typed password, so calling them "wrong" would lock the owner
//                out silently.
// When /etc/pam.d/orbo-visualizer is absent, Linux-PAM itself uses /etc/pam.d/other; on Debian
// that includes common-auth and common-account, so the check still asks pam_unix.
#pragma once

#include "saver/auth/SecretBuffer.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orbo::auth {

inline constexpr const char* pamService = "orbo-visualizer";

struct VerifyResult {
    enum class Kind { ok, wrong, unavailable };
    Kind kind = Kind::unavailable;
    std::string reason;   // only for unavailable: PAM's own text or why the user is unknown
    bool expired = false; // ok, but the password has expired and must be changed
    // What the stack said on the way (info and error messages), one line each, control characters
    // removed; never the password.
    std::vector<std::string> messages;

    static VerifyResult ok() { return {Kind::ok, {}, false, {}}; }
    static VerifyResult wrong() { return {Kind::wrong, {}, false, {}}; }
    static VerifyResult unavailable(std::string why) {
        return {Kind::unavailable, std::move(why), false, {}};
    }
    bool operator==(const VerifyResult&) const = default;
};

inline constexpr std::size_t maxCheckMessages = 4;       // more are dropped
inline constexpr std::size_t maxCheckMessageBytes = 200; // a longer one is cut

// Checks the password of the user getuid() names (getpwuid_r); unavailable when that user cannot
// be resolved. The password is not copied except into PAM's answer, which PAM wipes and frees.
VerifyResult checkAccountPassword(const SecretBuffer& password, const char* service = pamService);

// The same for any uid: the seam the tests use for a user that cannot be resolved.
VerifyResult checkAccountPasswordOf(uid_t uid, const SecretBuffer& password,
                                    const char* service = pamService);

// "ok", "ok (expired)", "wrong" or "unavailable (reason)"; never contains the password.
std::string describe(const VerifyResult& result);

} // namespace orbo::auth
