#include "store/FileCare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbo::FileCare {

namespace {

// Writes all of content to fd; the errno of the failure, or 0. A short write is no failure by
// itself: the next write of the rest says why the disk took no more (a full disk answers the
// first call with a partial count and only the second with ENOSPC).
int writeAll(int fd, const QByteArray& content) {
    const char* p = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

} // namespace

QString errorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString temporaryPrefix(const QString& path) {
    return path + QStringLiteral(".saving-");
}

QString writeAtomically(const QString& path, const QByteArray& content) {
    QByteArray name = QFile::encodeName(temporaryPrefix(path)) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // owner-only until told otherwise
    if (fd < 0) return errorText(errno);
    int error = 0;
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    error = writeAll(fd, content);
    if (!error && ::fsync(fd) != 0) error = errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(name.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
    if (!error) return QString();
    ::unlink(name.constData());
    return errorText(error);
}

void removeStaleTemporaries(const QString& path, const QDateTime& before) {
    const QFileInfo prefix(temporaryPrefix(path));
    for (const QFileInfo& stale :
         prefix.absoluteDir().entryInfoList({prefix.fileName() + QStringLiteral("*")}, QDir::Files))
        if (stale.lastModified() < before) QFile::remove(stale.absoluteFilePath());
}

std::optional<QString> moveAside(const QString& path, QString* error) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss.zzz"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(n);
    QFile file(path);
    if (!file.rename(target)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // The names sort by date; the oldest copies beyond the kept few go.
    QDir dir = info.absoluteDir();
    QStringList copies = dir.entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files,
                                       QDir::Name | QDir::Reversed);
    for (qsizetype i = keptCopies; i < copies.size(); ++i)
        dir.remove(copies[i]);
    return target;
}

} // namespace orbo::FileCare
