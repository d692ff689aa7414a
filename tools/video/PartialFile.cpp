/*
 * Creates a uniquely named temporary file beside the destination, then either renames it onto the
 * destination or deletes it.
 */
#include "tools/video/PartialFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orbo::tool {

std::optional<PartialFile> PartialFile::create(const QString& destination, QString* error) {
    const QFileInfo info(destination);
    if (info.isDir()) {
        *error = QStringLiteral("--out: '%1' is a folder").arg(destination);
        return std::nullopt;
    }
    QByteArray name = QFile::encodeName(destination + QStringLiteral(".XXXXXX.part"));
    // The 5 keeps the ".part" suffix in place while the six X are replaced to make the name
    // unique.
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0) {
        *error = QStringLiteral("cannot write in the folder '%1': %2")
                     .arg(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // Only the name is kept; the writer reopens the file by its path.
    close(fd);
    PartialFile file;
    file.destination_ = destination;
    file.path_ = QFile::decodeName(name);
    // umask can be read only by setting it, so it is set and put back at once; with a mask of 022
    // the mode becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    file.mode_ = 0666 & ~mask;
    return file;
}

QString PartialFile::commit() {
    const QByteArray from = QFile::encodeName(path_), to = QFile::encodeName(destination_);
    // The temporary file was created private, so it is given the permissions a new file would get
    // before it takes the destination's name.
    chmod(from.constData(), mode_);
    // Both names lie in the same folder, so the rename replaces the destination in one step.
    if (std::rename(from.constData(), to.constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        return QStringLiteral("cannot write '%1': %2").arg(destination_, why);
    }
    return {};
}

void PartialFile::discard() {
    unlink(QFile::encodeName(path_).constData());
}

} // namespace orbo::tool
