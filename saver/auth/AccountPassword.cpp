// PAM conversation and result mapping for the account-password check.
#include "saver/auth/AccountPassword.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>
#include <vector>

namespace orbo::auth {
namespace {

std::optional<std::string> userNameOf(uid_t uid, std::string* error) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int rc = getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found);
        if (rc == ERANGE && scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (found && found->pw_name && found->pw_name[0]) return std::string(found->pw_name);
        *error = "no user account for uid " + std::to_string(uid);
        if (rc != 0) *error += std::string(" (") + std::strerror(rc) + ")";
        return std::nullopt;
    }
}

void freeResponses(pam_response* responses, int count) {
    if (!responses) return;
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp) {
            wipeBytes(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// Answers every hidden prompt with a malloc'd copy of the password (PAM frees it); messages are
// acknowledged; a visible prompt cannot be answered without showing or guessing text, so it ends
// the conversation (PAM_CONV_ERR: unavailable).
int converse(int count, const pam_message** messages, pam_response** out, void* appdata) {
    *out = nullptr;
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    const auto* password = static_cast<const SecretBuffer*>(appdata);
    auto* responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!responses) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: {
            auto* copy = static_cast<char*>(std::malloc(password->size() + 1));
            if (!copy) {
                freeResponses(responses, count);
                return PAM_BUF_ERR;
            }
            std::memcpy(copy, password->c_str(), password->size() + 1);
            responses[i].resp = copy;
            break;
        }
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            freeResponses(responses, count);
            return PAM_CONV_ERR;
        }
    }
    *out = responses;
    return PAM_SUCCESS;
}

std::string pamText(pam_handle_t* handle, int status) {
    const char* text = pam_strerror(handle, status);
    return text ? text : ("PAM error " + std::to_string(status));
}

VerifyResult fromAuthenticate(pam_handle_t* handle, int status) {
    if (status == PAM_AUTH_ERR || status == PAM_MAXTRIES) return VerifyResult::wrong();
    return VerifyResult::unavailable(pamText(handle, status));
}

VerifyResult fromAccount(pam_handle_t* handle, int status) {
    if (status == PAM_SUCCESS || status == PAM_NEW_AUTHTOK_REQD) return VerifyResult::ok();
    return VerifyResult::unavailable(pamText(handle, status));
}

} // namespace

VerifyResult checkAccountPasswordOf(uid_t uid, const SecretBuffer& password, const char* service) {
    std::string error;
    std::optional<std::string> user = userNameOf(uid, &error);
    if (!user) return VerifyResult::unavailable(error);

    pam_conv conversation{converse, const_cast<SecretBuffer*>(&password)};
    pam_handle_t* handle = nullptr;
    int status = pam_start(service, user->c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        VerifyResult result = VerifyResult::unavailable(pamText(handle, status));
        if (handle) pam_end(handle, status);
        return result;
    }
    // No flags: PAM keeps its fail delay (no PAM_DISALLOW_NULL_AUTHTOK games, no nodelay).
    status = pam_authenticate(handle, 0);
    VerifyResult result = status == PAM_SUCCESS ? fromAccount(handle, pam_acct_mgmt(handle, 0))
                                                : fromAuthenticate(handle, status);
    pam_end(handle, status);
    return result;
}

VerifyResult checkAccountPassword(const SecretBuffer& password, const char* service) {
    return checkAccountPasswordOf(getuid(), password, service);
}

std::string describe(const VerifyResult& result) {
    switch (result.kind) {
    case VerifyResult::Kind::ok:
        return "ok";
    case VerifyResult::Kind::wrong:
        return "wrong";
    case VerifyResult::Kind::unavailable:
        break;
    }
    return "unavailable (" + result.reason + ")";
}

} // namespace orbo::auth
