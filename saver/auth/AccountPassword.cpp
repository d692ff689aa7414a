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

// Looks the account name up with getpwuid_r, starting from the size sysconf suggests (1024 bytes
// when it gives none) and doubling the scratch buffer on ERANGE until it reaches 1 MiB (1024,
// 2048, … 1048576); past that, ERANGE ends as an error.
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
        // An empty name counts as no account; strerror's text is added only when the lookup itself
        // failed, not when it simply found no entry.
        if (found && found->pw_name && found->pw_name[0]) return std::string(found->pw_name);
        *error = "no user account for uid " + std::to_string(uid);
        if (rc != 0) *error += std::string(" (") + std::strerror(rc) + ")";
        return std::nullopt;
    }
}

// Every answer is wiped before it is freed, because one of them may hold the password copy; count
// must be the length of the calloc'd array.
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

// What one check's conversation saw.
struct Conversation {
    const SecretBuffer* password = nullptr;
    // Set after the first hidden prompt is answered, so a later hidden prompt is refused instead
    // of getting the password again.
    bool passwordGiven = false;
    bool refused = false; // a question was left unanswered: this one, asked so
    std::string unanswered;
    bool unansweredVisible = false;
    std::vector<std::string> messages;
};

// One line of a module's text: control characters become spaces, runs of spaces one, no spaces
// at the ends, at most maxCheckMessageBytes (cut before a UTF-8 character, never inside one).
std::string cleanLine(const char* text) {
    std::string line;
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Control characters, DEL and the space all count as space, so "a\t\n  b" becomes "a b".
        bool space = c < 0x20 || c == 0x7F || c == ' ';
        if (space) {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += static_cast<char>(c);
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > maxCheckMessageBytes) {
        std::size_t cut = maxCheckMessageBytes;
        // line[cut] is the first byte to drop; if it is a continuation byte, cut steps back to
        // that character's lead byte so the whole character goes: with a two-byte character at
        // bytes 199 and 200, cut moves from 200 to 199 and the line keeps 199 bytes.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    return line;
}

// Answers the first hidden prompt with a malloc'd copy of the password (PAM frees it); keeps
// messages; any other prompt ends the conversation unanswered (PAM_CONV_ERR), see the header.
int converse(int count, const pam_message** messages, pam_response** out, void* appdata) {
    *out = nullptr;
    // Bounds the calloc and the loop; PAM never gets a response array for an empty or oversized
    // batch.
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* talk = static_cast<Conversation*>(appdata);
    // calloc leaves every resp null, so freeResponses can release a half-filled array and messages
    // that need no answer get none.
    auto* responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (!responses) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) {
            std::string line = cleanLine(messages[i]->msg);
            // Lines that clean down to nothing are skipped, and once maxCheckMessages are kept the
            // rest are dropped.
            if (!line.empty() && talk->messages.size() < maxCheckMessages) talk->messages.push_back(line);
            continue;
        }
        if (style == PAM_PROMPT_ECHO_OFF && !talk->passwordGiven) {
            // The copy includes the terminating NUL; once returned in *out, freeing it is PAM's
            // job.
            auto* copy = static_cast<char*>(std::malloc(talk->password->size() + 1));
            if (!copy) {
                freeResponses(responses, count);
                return PAM_BUF_ERR;
            }
            std::memcpy(copy, talk->password->c_str(), talk->password->size() + 1);
            responses[i].resp = copy;
            talk->passwordGiven = true;
            continue;
        }
        // Reached by a second hidden prompt, any visible prompt or an unknown style; the password
        // copy already made in this batch is wiped with the rest.
        talk->refused = true;
        talk->unanswered = cleanLine(messages[i]->msg);
        talk->unansweredVisible = style != PAM_PROMPT_ECHO_OFF;
        freeResponses(responses, count);
        return PAM_CONV_ERR;
    }
    *out = responses;
    return PAM_SUCCESS;
}

VerifyResult unanswered(const Conversation& talk) {
    return VerifyResult::unavailable(std::string(talk.unansweredVisible
                                                     ? "the system asked a question in view"
                                                     : "the system asked a second question") +
                                     " (\"" + talk.unanswered + "\")");
}

std::string pamText(pam_handle_t* handle, int status) {
    const char* text = pam_strerror(handle, status);
    return text ? text : ("PAM error " + std::to_string(status));
}

VerifyResult fromAuthenticate(pam_handle_t* handle, int status) {
    // PAM_MAXTRIES also counts as wrong: the stack did check the password.
    if (status == PAM_AUTH_ERR || status == PAM_MAXTRIES) return VerifyResult::wrong();
    return VerifyResult::unavailable(pamText(handle, status));
}

VerifyResult fromAccount(pam_handle_t* handle, int status) {
    VerifyResult result = VerifyResult::ok();
    // An expired password keeps the ok kind, only flagged.
    if (status == PAM_NEW_AUTHTOK_REQD)
        result.expired = true;
    else if (status != PAM_SUCCESS)
        result = VerifyResult::unavailable(pamText(handle, status));
    return result;
}

} // namespace

// Resolves the user, starts PAM, authenticates, and runs the account step only after a successful
// authentication.
VerifyResult checkAccountPasswordOf(uid_t uid, const SecretBuffer& password, const char* service) {
    std::string error;
    std::optional<std::string> user = userNameOf(uid, &error);
    if (!user) return VerifyResult::unavailable(error);

    Conversation talk;
    talk.password = &password;
    pam_conv conversation{converse, &talk};
    pam_handle_t* handle = nullptr;
    int status = pam_start(service, user->c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        VerifyResult result = VerifyResult::unavailable(pamText(handle, status));
        if (handle) pam_end(handle, status);
        return result;
    }
    // No flags: PAM keeps its fail delay (no PAM_DISALLOW_NULL_AUTHTOK games, no nodelay).
    status = pam_authenticate(handle, 0);
    // A refused question wins over pam_authenticate's status, since the status a module returns
    // after an unanswered prompt says nothing about the password.
    VerifyResult result = status == PAM_SUCCESS ? fromAccount(handle, pam_acct_mgmt(handle, 0))
                          : talk.refused        ? unanswered(talk)
                                                : fromAuthenticate(handle, status);
    pam_end(handle, status);
    // Messages from both steps are attached whatever the outcome, ok and wrong included.
    result.messages = std::move(talk.messages);
    return result;
}

VerifyResult checkAccountPassword(const SecretBuffer& password, const char* service) {
    return checkAccountPasswordOf(getuid(), password, service);
}

std::string describe(const VerifyResult& result) {
    switch (result.kind) {
    case VerifyResult::Kind::ok:
        return result.expired ? "ok (expired)" : "ok";
    case VerifyResult::Kind::wrong:
        return "wrong";
    case VerifyResult::Kind::unavailable:
        break;
    }
    // Only unavailable carries a reason, so only it prints one.
    return "unavailable (" + result.reason + ")";
}

} // namespace orbo::auth
