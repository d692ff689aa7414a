// The polkit client against a real dbus-daemon with the fake polkit on it: every answer, a missing
// bus, a bus without polkit, cancelling, and a late answer after invalidate.
#include "saver/auth/SystemAuthContext.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace orbo::auth;

// PrintTo sits in Qt's namespace so that gtest finds it through argument-dependent lookup and
// prints QStrings as readable text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// What the evaluate callback delivered: success, and an error whenever there was one.
struct Answer {
    bool success = false;
    std::optional<SystemAuthError> error;
};

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Each test starts its own dbus-daemon with a socket in a temporary folder, and connects to it
// under a connection name that no earlier test used.
class SystemAuthContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        address_ = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus"));
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=" SYSTEM_BUS_CONF), QStringLiteral("--address=") + address_,
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog")});
        ASSERT_TRUE(bus_.waitForStarted());
        // Waits up to 50 × 50 ms = 2.5 s for the daemon to create its socket file before
        // connecting.
        for (int i = 0; i < 50 && !QFile::exists(dir_.filePath(QStringLiteral("bus"))); ++i)
            spin(50);
        // QDBusConnection reuses a named connection while that name is still registered, so each
        // SetUp takes a new name and gets a new connection.
        static int serial = 0;
        connectionName_ = QStringLiteral("auth-test-%1").arg(++serial);
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName_));
        ASSERT_TRUE(client_->isConnected());
    }

    // The client connection is dropped and unregistered first, then both processes are killed, so
    // the next test starts with a new bus.
    void TearDown() override {
        client_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        for (QProcess* p : {&polkit_, &bus_}) {
            p->kill();
            p->waitForFinished();
        }
    }

    // The answer file is written before the fake polkit starts. The wait then allows up to 100 ×
    // 50 ms = 5 s for the fake to log "ready".
    void startPolkit(const QString& answer) {
        setAnswer(answer);
        polkit_.start(QStringLiteral(FAKE_POLKIT_PROGRAM),
                      {QStringLiteral("--address"), address_, QStringLiteral("--answer-file"), answerFile(),
                       QStringLiteral("--log"), logFile()});
        ASSERT_TRUE(polkit_.waitForStarted());
        for (int i = 0; i < 100 && !log().contains(QStringLiteral("ready")); ++i)
            spin(50);
        ASSERT_TRUE(log().contains(QStringLiteral("ready")));
    }

    void setAnswer(const QString& answer) {
        QFile f(answerFile());
        // Truncate stops a shorter answer from keeping the tail of a longer one. Rewriting the
        // file changes later answers without restarting the fake.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(answer.toUtf8());
    }

    QString answerFile() const { return dir_.filePath(QStringLiteral("answer")); }
    QString logFile() const { return dir_.filePath(QStringLiteral("log")); }
    QString log() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Each question that reaches the fake polkit logs one "check action=" line.
    int calls() const { return static_cast<int>(log().count(QStringLiteral("check action="))); }

    // Evaluates on a fresh context and waits up to timeoutMs for the reply.
    std::optional<Answer> ask(int timeoutMs = 3000) {
        // The context is destroyed when this returns.
        SystemAuthContext box(*client_);
        return askOn(box, timeoutMs);
    }

    // Returns nullopt when no reply comes within timeoutMs. Every reply must come through the
    // event loop, never inside evaluate.
    std::optional<Answer> askOn(SystemAuthContext& box, int timeoutMs) {
        std::optional<Answer> got;
        QEventLoop loop;
        box.evaluate(QStringLiteral("end the Orbo Visualizer screen saver"),
                     [&](bool ok, std::optional<SystemAuthError> e) {
                         got = Answer{ok, e};
                         loop.quit();
                     });
        EXPECT_FALSE(got.has_value()) << "the reply must not come inside evaluate";
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return got;
    }

    // The context says it cannot evaluate, with a reason that starts as given, and an
    // evaluation answers "not available" at once.
    void expectNotAvailable(SystemAuthContext& box, const QString& reasonStart) {
        SystemAuthError why;
        // canEvaluate fills in the reason through its pointer argument.
        EXPECT_FALSE(box.canEvaluate(&why));
        EXPECT_EQ(why.code, SystemAuthCode::notAvailable);
        EXPECT_TRUE(why.description.startsWith(reasonStart)) << why.description.toStdString();
        std::optional<Answer> got = askOn(box, 1000);
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->success);
        // Even a context that cannot evaluate still replies through the callback, with
        // notAvailable.
        EXPECT_EQ(got->error->code, SystemAuthCode::notAvailable);
    }

    QTemporaryDir dir_;
    QString address_;
    QString connectionName_;
    QProcess bus_;
    QProcess polkit_;
    std::unique_ptr<QDBusConnection> client_;
};

TEST_F(SystemAuthContextTest, EachAnswerOfPolkit) {
    startPolkit(QStringLiteral("yes"));
    struct Case {
        const char* answer;
        bool success;
        int code;
        const char* description;
    } cases[] = {
        {"yes", true, 0, ""},
        {"no", false, SystemAuthCode::failed, "Authentication failed"},
        {"cancel", false, SystemAuthCode::userCancel, "Cancelled by the user"},
        {"noagent", false, SystemAuthCode::notInteractive,
         "no authentication agent is running in this session"},
        {"error", false, SystemAuthCode::failed, "The fake authority was told to fail"},
        {"slow 400 yes", true, 0, ""},
    };
    // Every case sends exactly one question, so the logged count should grow by one per case.
    int n = 0;
    for (const Case& c : cases) {
        setAnswer(QString::fromLatin1(c.answer));
        // Each case uses a new context; only the answer file changes between cases.
        SystemAuthContext box(*client_);
        EXPECT_TRUE(box.canEvaluate());
        std::optional<Answer> got = askOn(box, 3000);
        ASSERT_TRUE(got.has_value()) << c.answer;
        EXPECT_EQ(got->success, c.success) << c.answer;
        EXPECT_EQ(got->error.has_value(), !c.success) << c.answer;
        if (got->error) {
            EXPECT_EQ(got->error->code, c.code) << c.answer;
            EXPECT_EQ(got->error->description, QString::fromLatin1(c.description)) << c.answer;
        }
        EXPECT_EQ(calls(), ++n);
    }
}

TEST_F(SystemAuthContextTest, AsksForOurActionAboutThisProcessWithInteraction) {
    startPolkit(QStringLiteral("yes"));
    ASSERT_TRUE(ask().has_value());
    const QString line = log().split(QLatin1Char('\n')).filter(QStringLiteral("check ")).value(0);
    EXPECT_TRUE(line.contains(QStringLiteral("action=org.orbo.visualizer.unlock-screen-saver ")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" flags=1 "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" subject=unix-process pid=%1 ").arg(getpid())))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" sender-pid=%1").arg(getpid()))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" uid=%1 ").arg(getuid()))) << line.toStdString();
    // A start time of 0 in the subject would mean it was never filled in.
    EXPECT_FALSE(line.contains(QStringLiteral(" start-time=0 "))) << line.toStdString();
    // polkit refuses details from callers that are not root, so none are sent.
    EXPECT_TRUE(line.contains(QStringLiteral(" details=0 "))) << line.toStdString();
}

TEST_F(SystemAuthContextTest, BusWithoutPolkitCannotEvaluate) {
    SystemAuthContext box(*client_);
    // The bus is running, but polkit was never started on it.
    expectNotAvailable(box, QStringLiteral("polkit is not running"));
}

TEST_F(SystemAuthContextTest, NoBusCannotEvaluate) {
    // The socket does not exist, so the connection is never made.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                             dir_.filePath(QStringLiteral("no-such-socket")),
                                                         QStringLiteral("auth-test-nobus"));
    {
        SystemAuthContext box(none);
        expectNotAvailable(box, QStringLiteral("no system bus"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("auth-test-nobus"));
}

TEST_F(SystemAuthContextTest, InvalidateCancelsTheOpenQuestion) {
    // The answer is held back for 5 s, so the question is still open when invalidate runs.
    startPolkit(QStringLiteral("slow 5000 yes"));
    bool called = false;
    SystemAuthContext box(*client_);
    box.evaluate(QStringLiteral("end the Orbo Visualizer screen saver"), [&](bool, auto) { called = true; });
    // Waits up to 2 s for the question to reach the fake before cancelling it.
    for (int i = 0; i < 40 && calls() == 0; ++i)
        spin(50);
    ASSERT_EQ(calls(), 1);
    EXPECT_TRUE(box.evaluating());
    box.invalidate();
    EXPECT_FALSE(box.evaluating());
    // The cancellation reaches the fake as a cancel of an id that begins with this process's pid.
    for (int i = 0; i < 40 && !log().contains(QStringLiteral("cancel orbo-")); ++i)
        spin(50);
    EXPECT_TRUE(log().contains(QStringLiteral("cancel orbo-%1-").arg(getpid())));
    // Gives a late callback 300 ms to appear.
    spin(300);
    EXPECT_FALSE(called);
    // An invalidated context cannot be used again.
    std::optional<Answer> again = askOn(box, 500);
    EXPECT_FALSE(again.has_value()) << "an invalidated context stays silent";
}

TEST_F(SystemAuthContextTest, LateAnswerAfterInvalidateIsIgnored) {
    // The fake ignores the cancel and answers after 500 ms anyway.
    startPolkit(QStringLiteral("late 500 yes")); // deaf to the cancellation: the answer comes anyway
    bool called = false;
    {
        SystemAuthContext box(*client_);
        box.evaluate(QStringLiteral("end the Orbo Visualizer screen saver"),
                     [&](bool, auto) { called = true; });
        for (int i = 0; i < 40 && calls() == 0; ++i)
            spin(50);
        box.invalidate();
        // 900 ms covers the fake's 500 ms delay, so the answer has arrived by the time of the
        // check below.
        spin(900);
        EXPECT_TRUE(log().contains(QStringLiteral("answer yes")));
    }
    // The callback stays silent both while the invalidated context is alive and after it is
    // destroyed.
    EXPECT_FALSE(called);
}

TEST_F(SystemAuthContextTest, ASecondEvaluateOnOneContextIsRefused) {
    startPolkit(QStringLiteral("slow 300 yes"));
    SystemAuthContext box(*client_);
    std::optional<Answer> first;
    box.evaluate(QStringLiteral("r"), [&](bool ok, auto e) { first = Answer{ok, e}; });
    // The first question, delayed by 300 ms, is still open, so the second evaluate is refused with
    // invalidContext.
    std::optional<Answer> second = askOn(box, 1000);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->error->code, SystemAuthCode::invalidContext);
    for (int i = 0; i < 40 && !first; ++i)
        spin(50);
    ASSERT_TRUE(first.has_value()) << "the first question still gets its answer";
    EXPECT_TRUE(first->success);
    // The refused question never reached polkit.
    EXPECT_EQ(calls(), 1);
}
