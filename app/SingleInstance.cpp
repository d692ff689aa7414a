#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orbo {

Q_LOGGING_CATEGORY(lcInstance, "orbo.app")

namespace {
constexpr qint64 maxLine = 256;
constexpr int maxLines = 16;
constexpr int retryMs = 50; // while an instance that holds the display starts to listen
const QByteArray taken = "ok";

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(socketPath(), parent) {}

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath) {
    // Only this user may connect (the runtime folder is private too).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockFd_ >= 0) ::close(lockFd_); // lets go of the display
}

QString SingleInstance::displayName() {
    // The display Qt opened (also when it came from -display), else the environment's.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display()) return QString::fromLocal8Bit(DisplayString(display));
    return QString::fromLocal8Bit(qgetenv("DISPLAY"));
}

QString SingleInstance::instanceKey(const QString& displayName) {
    QString name = displayName;
    if (const qsizetype colon = name.lastIndexOf(QLatin1Char(':')); colon >= 0)
        if (const qsizetype dot = name.indexOf(QLatin1Char('.'), colon); dot >= 0) name.truncate(dot);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

QString SingleInstance::socketPath(const QString& displayName) {
    const QString key = instanceKey(displayName);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/orbo-visualizer") + (key.isEmpty() ? QString() : QLatin1Char('-') + key) +
           QStringLiteral(".instance");
}

SingleInstance::Start SingleInstance::start(const LaunchRequest& request, std::chrono::milliseconds wait) {
    error_.clear();
    const QDeadlineTimer deadline(wait.count());
    for (;;) {
        switch (handOver(request, deadline)) {
        case Handover::Taken:
            return Start::Handed;
        case Handover::Unanswered:
            error_ = QStringLiteral("the instance running on this display did not confirm the request within "
                                    "%1 s; it acts on it when it can")
                         .arg(double(wait.count()) / 1000.0);
            return Start::NoAnswer;
        case Handover::NoInstance:
            break;
        }
        // Nobody listens: the display is ours once its lock is, and a socket left there is a
        // crashed instance's. An instance holding the lock is starting up (it listens soon).
        switch (lockDisplay()) {
        case Lock::Held:
            listen(true);
            return Start::Running;
        case Lock::Unavailable:
            listen(false);
            return Start::Running;
        case Lock::HeldElsewhere:
            break;
        }
        if (deadline.hasExpired()) {
            error_ =
                QStringLiteral("the instance running on this display does not listen on %1 (waited %2 s)")
                    .arg(path_)
                    .arg(double(wait.count()) / 1000.0);
            return Start::NoAnswer;
        }
        QThread::msleep(retryMs);
    }
}

SingleInstance::Handover SingleInstance::handOver(const LaunchRequest& request,
                                                  const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    // A live instance's socket takes the connection at once, even while the instance is busy;
    // a refused or missing one means nobody listens.
    socket.connectToServer(path_);
    if (!socket.waitForConnected(std::max(remainingMs(deadline), 1))) return Handover::NoInstance;
    for (const QByteArray& line : request.lines())
        socket.write(line + '\n');
    // Once written the request is the instance's, to be done whenever it gets to it; the
    // launch waits for its word that it did.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(std::max(remainingMs(deadline), 1));
    if (socket.canReadLine() && socket.readLine(maxLine).trimmed() == taken) return Handover::Taken;
    // An instance of an earlier version (still running after an upgrade) closes without a word
    // once it has read the request, and acts on it.
    return socket.state() == QLocalSocket::ConnectedState ? Handover::Unanswered : Handover::Taken;
}

SingleInstance::Lock SingleInstance::lockDisplay() {
    if (lockFd_ < 0) {
        const QByteArray lockPath = QFile::encodeName(path_ + QStringLiteral(".lock"));
        lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            qCWarning(lcInstance).noquote() << "cannot open" << lockPath << ":" << std::strerror(errno)
                                            << "; a second launch may start a second instance";
            return Lock::Unavailable;
        }
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return Lock::Held;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
}

void SingleInstance::listen(bool locked) {
    if (locked) QLocalServer::removeServer(path_); // a crashed instance's, if any
    if (server_.listen(path_)) return;
    qCWarning(lcInstance).noquote() << "cannot listen on" << path_ << ":" << server_.errorString()
                                    << "; a second launch will start a second instance";
    // Later launches would otherwise wait on an instance that cannot hear them.
    if (locked) ::flock(lockFd_, LOCK_UN);
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<LaunchRequest>();
        auto lines = std::make_shared<int>(0);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, request, lines] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(maxLine).trimmed();
                if (line == "done") {
                    emit requested(*request);
                    socket->write(taken + '\n');
                    socket->disconnectFromServer(); // once the answer is written
                    return;
                }
                if (!request->readLine(line))
                    qCInfo(lcInstance).noquote()
                        << "a later launch asked for something unknown:" << line.left(64);
                if (++*lines > maxLines) return socket->disconnectFromServer(); // not ours
            }
            if (socket->bytesAvailable() > maxLine) socket->disconnectFromServer(); // not ours
        });
    }
}

} // namespace orbo
