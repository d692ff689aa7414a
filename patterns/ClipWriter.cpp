#include "patterns/ClipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbo {

Q_LOGGING_CATEGORY(lcClips, "orbo.patterns")

ClipWriter::ClipWriter() : thread_([this] { run(); }) {}

ClipWriter::~ClipWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ClipWriter::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ClipWriter::run() {
    // Writing the clip file is background work: it yields to the picture and the audio.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return; // stopping with nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

void ClipWriter::write(const QString& path, std::function<QByteArray()> make) {
    const unsigned asked = generation_.load();
    post([this, path, make = std::move(make), asked] {
        if (generation_.load() != asked) return;
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return setProblem(path, QStringLiteral("cannot create the folder ") + folder);
        setProblem(path, writeAtomically(path, make()));
    });
}

QString ClipWriter::temporaryPattern(const QString& path) {
    return path + QStringLiteral(".saving-");
}

QString ClipWriter::writeAtomically(const QString& path, const QByteArray& content) {
    // A temporary file with a name of our own beside the target, flushed to the disk, then
    // renamed over it: a crash leaves the old file or the new one, and at worst a temporary
    // that the next start can tell for ours and remove.
    QTemporaryFile file(temporaryPattern(path) + QStringLiteral("XXXXXX"));
    if (!file.open()) return file.errorString();
    if (file.write(content) != content.size() || !file.flush()) return file.errorString();
    if (::fsync(file.handle()) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.setAutoRemove(false); // it is the clip file now
    return QString();
}

void ClipWriter::setProblem(const QString& path, const QString& reason) {
    {
        std::lock_guard lock(problemMutex_);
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
    QFile::remove(path);
    // A write that was already running when the clear came may land after the delete
    // above; this second delete runs after it.
    post([path] { QFile::remove(path); });
}

void ClipWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

} // namespace orbo
