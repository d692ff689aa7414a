// pam-probe: one account-password check as OrboDisplay and the guard make it, for scripts and
// measurements. Reads the password from the first line of standard input; prints the outcome
// and the seconds it took, e.g. "wrong 2.104". Usage: pam-probe [SERVICE]
#include "saver/auth/AccountPassword.h"

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* service = argc > 1 ? argv[1] : orbo::auth::pamService;
    orbo::auth::SecretBuffer password;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        password.append(static_cast<char>(c));
    auto start = std::chrono::steady_clock::now();
    orbo::auth::VerifyResult result = orbo::auth::checkAccountPassword(password, service);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    password.clear();
    std::printf("%s %.3f\n", orbo::auth::describe(result).c_str(), took.count());
    return result.kind == orbo::auth::VerifyResult::Kind::ok ? 0 : 1;
}
