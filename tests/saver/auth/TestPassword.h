// The test user's password, which the test PAM stack (tests/e2e/pam/with-test-pam.sh) exports;
// empty when the binary runs without that stack.
#pragma once

#include <cstdlib>
#include <string>

inline std::string testPassword() {
    const char* p = std::getenv("ORBO_TEST_PASSWORD");
    return p ? p : "";
}
