// The worker-thread password check: the caller is not blocked, the answer comes on the caller's
// thread, a context deleted meanwhile gets nothing, and takeSecret empties the QString.
#include "saver/auth/AsyncPasswordCheck.h"

#include "tests/saver/auth/TestPassword.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using namespace orbo::auth;

namespace {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class AsyncPasswordCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PAM_WRAPPER_SERVICE_DIR") || testPassword().empty())
            GTEST_SKIP() << "run through tests/e2e/pam/with-test-pam.sh";
    }
};

TEST_F(AsyncPasswordCheck, AnswersOnTheCallersThreadWithoutBlockingIt) {
    struct Case {
        std::string password;
        VerifyResult::Kind expected;
    } cases[] = {{testPassword(), VerifyResult::Kind::ok}, {"wrong", VerifyResult::Kind::wrong}};
    for (const Case& c : cases) {
        QObject context;
        std::optional<VerifyResult> got;
        QThread* answeredOn = nullptr;
        QEventLoop loop;
        // orbo-delay holds a wrong answer back by 0.3 s, so a blocking call would be seen here.
        verifyPasswordAsync(
            SecretBuffer(c.password.data(), c.password.size()), &context,
            [&](const VerifyResult& r) {
                got = r;
                answeredOn = QThread::currentThread();
                loop.quit();
            },
            "orbo-delay");
        EXPECT_FALSE(got.has_value()) << "the answer must not come inside the call";
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, c.expected);
        EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    }
}

TEST_F(AsyncPasswordCheck, ContextGoneMeansNoCallback) {
    bool called = false;
    auto* context = new QObject;
    verifyPasswordAsync(
        SecretBuffer("wrong", 5), context, [&](const VerifyResult&) { called = true; }, "orbo-delay");
    delete context;
    spin(800); // longer than the stack's 0.3 s delay
    EXPECT_FALSE(called);
}

// Checks stuck in a PAM stack that sleeps: each has its own thread (none waits behind another),
// at most maxChecksInFlight run, a refused one wipes its password, and all answer in the end.
TEST_F(AsyncPasswordCheck, StuckChecksRunSideBySideUpToTheBound) {
    const std::string hang = std::string(std::getenv("RIG_PAM_DIR")) + "/hang";
    FILE* f = std::fopen(hang.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("2\n", f); // each check sleeps 2 s in pam_exec
    std::fclose(f);
    QObject context;
    int answers = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < maxChecksInFlight; ++i)
        ASSERT_TRUE(verifyPasswordAsync(
            SecretBuffer("wrong", 5), &context, [&](const VerifyResult&) { ++answers; }, "orbo-slow"));
    EXPECT_EQ(checksInFlight(), maxChecksInFlight);
    EXPECT_FALSE(verifyPasswordAsync(
        SecretBuffer("wrong", 5), &context, [&](const VerifyResult&) { ++answers; }, "orbo-slow"))
        << "one more than the bound does not start";
    while (answers < maxChecksInFlight && clock.elapsed() < 20000)
        spin(50);
    EXPECT_EQ(answers, maxChecksInFlight);
    EXPECT_GE(clock.elapsed(), 2000) << "the checks did not sleep in the stack";
    EXPECT_LT(clock.elapsed(), 2 * 2000 + 3000)
        << "the stuck checks slept side by side, not one after another";
    std::remove(hang.c_str());
    EXPECT_EQ(checksInFlight(), 0);
    // The bound is free again; the last check is waited for, so no worker outlives the test.
    bool lastAnswered = false;
    EXPECT_TRUE(verifyPasswordAsync(
        SecretBuffer("wrong", 5), &context, [&](const VerifyResult&) { lastAnswered = true; }, "orbo-slow"));
    while (!lastAnswered && clock.elapsed() < 30000)
        spin(50);
    EXPECT_TRUE(lastAnswered);
}

TEST(TakeSecret, MovesTheTextAndEmptiesTheString) {
    QString typed = QStringLiteral("p\u00e4ss word");
    SecretBuffer secret = takeSecret(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_STREQ(secret.c_str(), "p\xC3\xA4ss word");
}
