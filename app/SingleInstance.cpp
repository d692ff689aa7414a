#include "app/SingleInstance.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <X11/Xlib.h>

namespace orbo {

Q_LOGGING_CATEGORY(lcInstance, "orbo.app")

namespace {
constexpr int answerMs = 2000;
constexpr qint64 maxLine = 256;
constexpr int maxLines = 16;
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    // Only this user may connect (the runtime folder is private too).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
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

bool SingleInstance::passToRunning(const LaunchRequest& request) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(answerMs)) return false;
    for (const QByteArray& line : request.lines())
        socket.write(line + '\n');
    if (!socket.waitForBytesWritten(answerMs)) return false;
    // The running instance closes the connection once it has read the request.
    socket.waitForDisconnected(answerMs);
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    if (server_.listen(path)) return true;
    // Nobody answered on it (passToRunning came first), so it is a crashed instance's.
    QLocalServer::removeServer(path);
    if (server_.listen(path)) return true;
    qCWarning(lcInstance).noquote() << "cannot listen on" << path << ":" << server_.errorString()
                                    << "; a second launch will start a second instance";
    return false;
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
                    socket->disconnectFromServer();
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
