/*
 * Runs a pulseaudio daemon as a child process confined to a temporary folder. The constructor
 * points this process's PULSE_SERVER at the folder's socket and gives the child an environment
 * whose home, config, cache, data and runtime folders all lie inside that folder. start replaces
 * any earlier child, loads the requested modules ahead of the native socket, then polls that
 * socket until it accepts a connection. kill and the destructor stop the child; log reads the tail
 * of its log file from the same folder.
 */
#include "tests/audio/pulse/PrivatePulseServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbo::test {

PrivatePulseServer::PrivatePulseServer() {
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    // Set before the environment is read on the next line, so the child's copy carries
    // PULSE_SERVER too.
    qputenv("PULSE_SERVER", ("unix:" + dir_.filePath(QStringLiteral("native"))).toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The daemon's stdout is discarded, while its stderr goes to this process's stderr.
    process_.setStandardOutputFile(QProcess::nullDevice());
}

PrivatePulseServer::~PrivatePulseServer() {
    kill();
}

QString PrivatePulseServer::nullSink(const QString& name, const QString& description) {
    return QStringLiteral("module-null-sink sink_name=%1 rate=48000 channels=2 "
                          "sink_properties=\"device.description='%2'\"")
        .arg(name, description);
}

bool PrivatePulseServer::start(const QStringList& modules) {
    // A QProcess that is still running cannot be started again, so any earlier daemon is killed
    // first.
    kill();
    QStringList args{QStringLiteral("-n"),
                     QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"),
                     QStringLiteral("--system=false"),
                     QStringLiteral("--use-pid-file=false"),
                     QStringLiteral("--log-target=file:") + dir_.filePath(QStringLiteral("pulse.log"))};
    for (const QString& module : modules)
        args << QStringLiteral("--load=") + module;
    // Loaded last, so a socket that answers implies every module before it has loaded.
    args << QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                dir_.filePath(QStringLiteral("native"));
    process_.start(QStringLiteral("pulseaudio"), args);
    if (!process_.waitForStarted(5000)) return false;
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to 10 s, and gives up early if the daemon exits, for instance on a
    // bad module argument.
    while (waited.elapsed() < 10000) {
        if (answers()) return true;
        if (process_.state() == QProcess::NotRunning) return false;
        QThread::msleep(10);
    }
    return false;
}

void PrivatePulseServer::kill() {
    // Makes kill a no-op after a failed or repeated stop, including from the destructor.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

// The socket accepts connections: the modules listed before it are loaded.
bool PrivatePulseServer::answers() const {
    const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("native")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address supplies the terminating zero only when the path is shorter
    // than sun_path, so a path of equal length is refused.
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

QString PrivatePulseServer::log() const {
    QFile file(dir_.filePath(QStringLiteral("pulse.log")));
    // Keeps the last 2000 bytes of the log, or returns an empty string when no log file exists
    // yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
}

} // namespace orbo::test
