// The account-password check against real PAM stacks run through libpam-wrapper
// (tests/e2e/pam/pam-rig.sh): the test user's password, wrong ones, the "other" fallback, stacks
// that cannot check, and a user that cannot be resolved.
#include "saver/auth/AccountPassword.h"

#include "tests/saver/auth/TestPassword.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <vector>

using namespace orbo::auth;
using Kind = VerifyResult::Kind;

namespace {

SecretBuffer secret(const std::string& s) {
    return SecretBuffer(s.data(), s.size());
}

uid_t unknownUid() {
    for (uid_t uid = 3999999; uid > 60000; --uid)
        if (!getpwuid(uid)) return uid;
    return static_cast<uid_t>(-2);
}

} // namespace

class AccountPassword : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PAM_WRAPPER_SERVICE_DIR") || testPassword().empty())
            GTEST_SKIP() << "run through tests/e2e/pam/with-test-pam.sh";
    }
};

TEST_F(AccountPassword, AnswersForTheTestStack) {
    const std::string right = testPassword();
    struct Case {
        const char* service;
        std::string password;
        Kind expected;
    } cases[] = {
        {"orbo-visualizer", right, Kind::ok},
        {"orbo-visualizer", right + "x", Kind::wrong},
        {"orbo-visualizer", right.substr(1), Kind::wrong},
        {"orbo-visualizer", "", Kind::wrong},
        // No file for this service: Linux-PAM uses "other", which checks the same passdb.
        {"orbo-no-such-service", right, Kind::ok},
        {"orbo-no-such-service", "nope", Kind::wrong},
        {"orbo-delay", right, Kind::ok},
        {"orbo-delay", "nope", Kind::wrong},
    };
    for (const Case& c : cases) {
        SecretBuffer password = secret(c.password);
        VerifyResult result = checkAccountPassword(password, c.service);
        EXPECT_EQ(result.kind, c.expected)
            << c.service << " with a password of " << c.password.size() << " bytes: " << describe(result);
        EXPECT_STREQ(password.c_str(), c.password.c_str()) << "the caller's buffer is the caller's to wipe";
    }
}

TEST_F(AccountPassword, StacksThatCannotCheckAreUnavailableWithPamsText) {
    struct Case {
        const char* service;
        const char* reason;
    } cases[] = {
        {"orbo-broken", "Module is unknown"}, // the module file does not exist
        // A visible prompt is not answered with the password.
        {"orbo-echo", "the system asked a question in view (\"Password:\")"},
    };
    for (const Case& c : cases) {
        VerifyResult result = checkAccountPassword(secret(testPassword()), c.service);
        EXPECT_EQ(result.kind, Kind::unavailable) << c.service;
        EXPECT_EQ(result.reason, c.reason) << c.service;
    }
}

// A stack that says more than yes or no (pam_orbo_talk after pam_matrix, steered through
// $RIG_PAM_DIR/talk): messages come back with the verdict, a second hidden question is never
// given the password and makes the check unavailable naming it, an expired password is ok.
TEST_F(AccountPassword, TheConversationOfATalkingStack) {
    const char* dir = std::getenv("RIG_PAM_DIR");
    if (!dir || !std::getenv("RIG_PAM_TALK_MODULE")) GTEST_SKIP() << "run with --talk-module";
    const std::string right = testPassword();
    const std::string expiredText = "You are required to change your password immediately (password expired)";
    std::string accents; // 99 + 2 * 60 bytes: cut to 199, before the é that would cross 200
    for (int i = 0; i < 60; ++i)
        accents += "\xC3\xA9";
    const std::string longLine = std::string(99, 'a') + accents;
    struct Case {
        std::string talk;
        std::string password;
        Kind kind;
        std::string reason;
        bool expired;
        std::vector<std::string> messages;
    } cases[] = {
        {"none", right, Kind::ok, "", false, {}},
        {"info Last login:\tyesterday  \x1b[1mtty2",
         right,
         Kind::ok,
         "",
         false,
         {"Last login: yesterday [1mtty2"}},
        {"info Two tries left", "nope", Kind::wrong, "", false, {"Two tries left"}},
        {"error Account locked soon", "nope", Kind::wrong, "", false, {"Account locked soon"}},
        {"info " + longLine, "nope", Kind::wrong, "", false, {longLine.substr(0, 199)}},
        // The code is 246810: the password would have been sent as the code before.
        {"ask Verification code: ",
         right,
         Kind::unavailable,
         "the system asked a second question (\"Verification code:\")",
         false,
         {}},
        {"ask Verification code: ",
         "nope",
         Kind::unavailable,
         "the system asked a second question (\"Verification code:\")",
         false,
         {}},
        {"expired", right, Kind::ok, "", true, {expiredText}},
        {"expired", "nope", Kind::wrong, "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.talk + " / " + (c.password == right ? "right" : "wrong"));
        FILE* f = std::fopen((std::string(dir) + "/talk").c_str(), "w");
        ASSERT_TRUE(f);
        std::fprintf(f, "%s\n", c.talk.c_str());
        std::fclose(f);
        VerifyResult result = checkAccountPassword(secret(c.password), "orbo-talk");
        EXPECT_EQ(result.kind, c.kind) << describe(result);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.expired, c.expired);
        EXPECT_EQ(result.messages, c.messages);
    }
}

TEST_F(AccountPassword, UnknownUserIsUnavailable) {
    uid_t uid = unknownUid();
    VerifyResult result = checkAccountPasswordOf(uid, secret(testPassword()));
    EXPECT_EQ(result.kind, Kind::unavailable);
    EXPECT_EQ(result.reason, "no user account for uid " + std::to_string(uid));
}

TEST_F(AccountPassword, DescribeNeverShowsThePassword) {
    EXPECT_EQ(describe(VerifyResult::ok()), "ok");
    EXPECT_EQ(describe(VerifyResult::wrong()), "wrong");
    EXPECT_EQ(describe(VerifyResult::unavailable("Module is unknown")), "unavailable (Module is unknown)");
}
