#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace orbo {

Q_LOGGING_CATEGORY(lcInstance, "orbo.app")

namespace {
const QByteArray showRequest = QByteArrayLiteral("show\n");
constexpr int answerMs = 2000;
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    // Only this user may connect (the runtime folder is private too).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

QString SingleInstance::socketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/orbo-visualizer.instance");
}

bool SingleInstance::askRunningToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(answerMs)) return false;
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(answerMs)) return false;
    // The running instance closes the connection once it has read the request.
    socket.waitForDisconnected(answerMs);
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    if (server_.listen(path)) return true;
    // Nobody answered on it (askRunningToShow came first), so it is a crashed instance's.
    QLocalServer::removeServer(path);
    if (server_.listen(path)) return true;
    qCWarning(lcInstance).noquote() << "cannot listen on" << path << ":" << server_.errorString()
                                    << "; a second launch will start a second instance";
    return false;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) socket->disconnectFromServer(); // not ours
                return;
            }
            if (socket->readLine(64) == showRequest) emit showRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace orbo
