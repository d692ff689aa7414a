// Who owns a display's instance socket: a later launch hands its request to a live instance,
// however busy, and only a crashed instance's socket is taken over.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbo;
using namespace std::chrono_literals;

namespace {

LaunchRequest toTray() {
    LaunchRequest request;
    request.style = QStringLiteral("bars");
    request.hidden = true;
    return request;
}

// An instance as a crash leaves it: a process that held the display's lock and listened on its
// socket, killed, so the lock is gone and the socket file stays.
void leaveCrashedInstance(const QString& path) {
    const QByteArray socketName = QFile::encodeName(path);
    const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT, 0600);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketName.constData(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || fd < 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            _exit(1);
        for (;;)
            pause();
    }
    const QDeadlineTimer deadline(10s);
    while (!QFile::exists(path) && !deadline.hasExpired())
        usleep(10'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(QFile::exists(path)) << "the crashed instance left no socket";
}

TEST(SingleInstance, ACrashedInstancesSocketIsTakenOverAndTheNewInstanceAnswers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.instance"));
    leaveCrashedInstance(path);

    SingleInstance first(path);
    ASSERT_EQ(first.start(LaunchRequest{}, 5s), SingleInstance::Start::Running);
    QList<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requested,
                     [&received](const LaunchRequest& request) { received << request; });

    // The later launch blocks while it waits, so it runs beside the instance's event loop.
    auto later = std::async(std::launch::async, [&path] {
        SingleInstance launch(path);
        return launch.start(toTray(), 20s);
    });
    while (later.wait_for(10ms) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(later.get(), SingleInstance::Start::Handed);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), toTray());
}

// An instance that holds the display but does not answer (stopped, in a long frame) or does
// not listen yet (starting up) is waited for and never replaced; the launch gives up with a
// reason, and a request it wrote stays with the instance.
TEST(SingleInstance, AnInstanceThatHoldsTheDisplayIsNeverReplaced) {
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "busy" : "starting");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("test.instance"));
        const int lock =
            ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        QLocalServer busy;
        if (listening) {
            ASSERT_TRUE(busy.listen(path));
        }

        SingleInstance launch(path);
        EXPECT_EQ(launch.start(toTray(), 300ms), SingleInstance::Start::NoAnswer);
        EXPECT_FALSE(launch.errorString().isEmpty());

        if (listening) {
            ASSERT_TRUE(busy.waitForNewConnection(5000));
            QLocalSocket* connection = busy.nextPendingConnection();
            QByteArray sent;
            while (!sent.endsWith("done\n") && connection->waitForReadyRead(5000))
                sent += connection->readAll();
            EXPECT_EQ(sent, toTray().lines().join('\n') + '\n');
            QLocalSocket another;
            another.connectToServer(path);
            EXPECT_TRUE(another.waitForConnected(5000));
            EXPECT_TRUE(busy.waitForNewConnection(5000)) << "the socket no longer leads to the instance";
        } else {
            EXPECT_FALSE(QFile::exists(path)) << "a launch made a socket of its own";
        }
        ::close(lock);
    }
}

// An instance of the version before (no lock file), still running after an upgrade, reads the
// request and closes without a word: the request is taken, and the launch ends as it always did.
TEST(SingleInstance, AnEarlierInstanceThatClosesAfterReadingTookTheRequest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.instance"));
    auto earlier = std::async(std::launch::async, [&path] {
        QLocalServer server;
        if (!server.listen(path) || !server.waitForNewConnection(10000)) return QByteArray();
        QLocalSocket* connection = server.nextPendingConnection();
        QByteArray sent;
        while (!sent.endsWith("done\n") && connection->waitForReadyRead(10000))
            sent += connection->readAll();
        connection->disconnectFromServer();
        return sent;
    });
    const QDeadlineTimer deadline(10s);
    while (!QFile::exists(path) && !deadline.hasExpired())
        usleep(10'000);

    SingleInstance launch(path);
    EXPECT_EQ(launch.start(toTray(), 10s), SingleInstance::Start::Handed)
        << launch.errorString().toStdString();
    EXPECT_EQ(earlier.get(), toTray().lines().join('\n') + '\n');
}

} // namespace
