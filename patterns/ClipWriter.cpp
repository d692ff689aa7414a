/*
 * Runs the clip file's writes and deletes as jobs on the WriteQueue worker. write() records the
 * generation at request time, and its job does nothing if remove() has raised the generation
 * since. Before writing or deleting, both kinds of job call keepUnreadableAside, which moves an
 * unreadable file away once and then clears the flag. setProblem keeps the latest failure reason
 * under a mutex and bumps a serial that pollers compare.
 */
#include "patterns/ClipWriter.h"

#include "store/FileCare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace orbo {

Q_LOGGING_CATEGORY(lcClips, "orbo.patterns")

bool ClipWriter::keepUnreadableAside(const QString& path) {
    // Once the file has been moved, or there was none, the flag is cleared so that later jobs skip
    // this step.
    if (!keepAside_.load()) return true;
    if (QFileInfo::exists(path)) {
        QString error;
        const auto kept = FileCare::moveAside(path, &error);
        if (!kept) {
            setProblem(path, QStringLiteral("cannot keep the unreadable file aside: ") + error);
            // The flag stays set so that the next job tries again, and the caller writes nothing
            // over the file.
            return false;
        }
        qCWarning(lcClips).noquote() << "the learned samples file" << path << "could not be read; kept as"
                                     << *kept << "before saving new ones";
    }
    keepAside_.store(false);
    return true;
}

void ClipWriter::write(const QString& path, std::function<QByteArray()> make) {
    const unsigned asked = generation_.load();
    queue_.post([this, path, make = std::move(make), asked] {
        // A remove() after this request voids it.
        if (generation_.load() != asked) return;
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return setProblem(path, QStringLiteral("cannot create the folder ") + folder);
        if (!keepUnreadableAside(path)) return;
        // An empty result from writeAtomically clears the problem and logs that saving works
        // again.
        setProblem(path, FileCare::writeAtomically(path, make()));
    });
}

void ClipWriter::setProblem(const QString& path, const QString& reason) {
    {
        std::lock_guard lock(problemMutex_);
        // A repeated reason is neither logged nor counted, so a failure that keeps happening is
        // logged once.
        if (reason == problem_) return;
        problem_ = reason;
    }
    if (reason.isEmpty())
        qCInfo(lcClips).noquote() << "learned samples saved to" << path << "again";
    else
        qCWarning(lcClips).noquote() << "could not save learned samples to" << path << ":" << reason;
    problemSerial_.fetch_add(1, std::memory_order_release);
}

QString ClipWriter::problem() const {
    std::lock_guard lock(problemMutex_);
    return problem_;
}

void ClipWriter::remove(const QString& path) {
    generation_.fetch_add(1);
    // Forgetting the clips forgets ours, not a file this version could not read.
    if (!keepAside_.load()) QFile::remove(path);
    // A write that was already running when the clear came may land after the delete
    // above; this second delete runs after it.
    queue_.post([this, path] {
        if (keepUnreadableAside(path)) QFile::remove(path);
    });
}

} // namespace orbo
