/*
 * Checks the settings file and its folder and puts failures into words for the user. readProblem
 * and writeProblem only probe and return a reason. moveAside renames a bad file to a time-stamped
 * name beside it and prunes older copies.
 */
#include "app/store/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orbo::SettingsFile {

std::optional<QString> readProblem(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link does not exist, but it is a link, so it goes on to the open below,
    // which reports why it cannot be read.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    QFile file(path);
    if (info.isDir()) return QStringLiteral("it is a folder");
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return std::nullopt;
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
    // The list runs newest first, so with keptCopies 3 and five copies, entries 3 and 4 are
    // removed.
    for (qsizetype i = keptCopies; i < copies.size(); ++i)
        dir.remove(copies[i]);
    return target;
}

QString writeProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        QFile file(path);
        // Opening with Append tests write access without truncating what the file holds.
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return file.errorString();
    }
    // The file is written next to itself and renamed over it: the folder must take a file.
    QSaveFile probe(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create the folder ") + info.absolutePath();
    if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
    probe.cancelWriting();
    // Every probe succeeded, so no more specific reason is known.
    return QStringLiteral("the file could not be written");
}

} // namespace orbo::SettingsFile
