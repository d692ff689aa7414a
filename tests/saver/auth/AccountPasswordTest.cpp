// The account-password check against real PAM stacks run through libpam-wrapper
// (tests/e2e/pam/pam-rig.sh): the test user's password, wrong ones, the "other" fallback, stacks
// that cannot check, and a user that cannot be resolved.
#include "saver/auth/AccountPassword.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>

using namespace orbo::auth;
using Kind = VerifyResult::Kind;

namespace {

std::string testPassword() {
    const char* p = std::getenv("ORBO_TEST_PASSWORD");
    return p ? p : "";
}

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
        // A visible prompt is not answered with the password; pam_matrix reports our refusal so.
        {"orbo-echo", "Authentication service cannot retrieve authentication info"},
    };
    for (const Case& c : cases) {
        VerifyResult result = checkAccountPassword(secret(testPassword()), c.service);
        EXPECT_EQ(result.kind, Kind::unavailable) << c.service;
        EXPECT_EQ(result.reason, c.reason) << c.service;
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
