// The account-password check: is this the password of the user running us? Plain C++ over PAM
// (service "orbo-visualizer"), no Qt, so the lock guard links it too. Blocking: PAM waits out
// its own delay after a wrong password (about 2 s with Debian's pam_unix), so call it off the
// GUI thread (verifyPasswordAsync) or in a child process (the guard).
//
// How PAM's answers map to the three outcomes:
//   ok           pam_authenticate and pam_acct_mgmt succeed (an expired password that must be
//                changed, PAM_NEW_AUTHTOK_REQD, still proves who is at the keyboard: ok).
//   wrong        pam_authenticate says PAM_AUTH_ERR or PAM_MAXTRIES: the stack checked and refused.
//   unavailable  everything else, with pam_strerror's text: pam_start failing (no service file and
//                no "other" stack), a module that cannot be loaded (PAM_MODULE_UNKNOWN,
//                PAM_SYMBOL_ERR), PAM_ABORT, PAM_SYSTEM_ERR, PAM_BUF_ERR, PAM_SERVICE_ERR,
//                PAM_AUTHINFO_UNAVAIL (the password store cannot be reached), PAM_CRED_INSUFFICIENT,
//                PAM_USER_UNKNOWN (the stack does not know this account, so no password could ever
//                pass), PAM_CONV_ERR (a question we cannot answer, e.g. a visible prompt), and any
//                refusal by pam_acct_mgmt (expired or locked account): none of them says anything
//                about the typed password, so calling them "wrong" would lock the owner out silently.
// When /etc/pam.d/orbo-visualizer is absent, Linux-PAM itself uses /etc/pam.d/other; on Debian
// that includes common-auth and common-account, so the check still asks pam_unix.
#pragma once

#include "saver/auth/SecretBuffer.h"

#include <string>
#include <sys/types.h>
#include <utility>

namespace orbo::auth {

inline constexpr const char* kPamService = "orbo-visualizer";

struct VerifyResult {
    enum class Kind { ok, wrong, unavailable };
    Kind kind = Kind::unavailable;
    std::string reason; // only for unavailable: PAM's own text or why the user is unknown

    static VerifyResult ok() { return {Kind::ok, {}}; }
    static VerifyResult wrong() { return {Kind::wrong, {}}; }
    static VerifyResult unavailable(std::string why) { return {Kind::unavailable, std::move(why)}; }
    bool operator==(const VerifyResult&) const = default;
};

// Checks the password of the user getuid() names (getpwuid_r); unavailable when that user cannot
// be resolved. The password is not copied except into PAM's answer, which PAM wipes and frees.
VerifyResult checkAccountPassword(const SecretBuffer& password, const char* service = kPamService);

// The same for any uid: the seam the tests use for a user that cannot be resolved.
VerifyResult checkAccountPasswordOf(uid_t uid, const SecretBuffer& password,
                                    const char* service = kPamService);

// "ok", "wrong" or "unavailable (reason)"; never contains the password.
std::string describe(const VerifyResult& result);

} // namespace orbo::auth
