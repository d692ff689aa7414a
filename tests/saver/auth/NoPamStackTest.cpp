// The account-password check with an empty PAM service folder (no "orbo-visualizer" and no
// "other" stack): PAM cannot start, and the check says so instead of refusing the password.
// Run through tests/e2e/pam/with-test-pam.sh --empty.
#include "saver/auth/AccountPassword.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace orbo::auth;

TEST(NoPamStack, PamStartFailureIsUnavailable) {
    if (!std::getenv("PAM_WRAPPER_SERVICE_DIR")) GTEST_SKIP() << "run through with-test-pam.sh --empty";
    const char text[] = "anything";
    const VerifyResult result = checkAccountPassword(SecretBuffer(text, sizeof text - 1));
    EXPECT_EQ(result.kind, VerifyResult::Kind::unavailable);
    EXPECT_EQ(result.reason, "Critical error - immediate abort");
}
