#include "patterns/ClipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbo {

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

void ClipWriter::write(const QString& path, QByteArray content) {
    const unsigned asked = generation_.load();
    post([this, path, content = std::move(content), asked] {
        if (generation_.load() != asked) return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        if (file.write(content) != content.size()) {
            file.cancelWriting();
            return;
        }
        file.commit();
    });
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
