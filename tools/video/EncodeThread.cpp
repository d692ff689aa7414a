/*
 * Hands frames from a drawing thread to a worker thread that owns the MP4 writer. The constructor
 * allocates every pixel buffer into the free list; start launches the worker, which opens the
 * writer and reports the result through a promise. The caller then loops on acquire and submit,
 * while the worker takes jobs in order, writes them and returns each buffer to the free list;
 * finish queues an End job and joins. One mutex guards the free list and the job queue, and one
 * condition variable wakes both sides.
 */
#include "tools/video/EncodeThread.h"

#include "tools/CpuTime.h"

#include <pthread.h>

namespace orbo::tool {

EncodeThread::EncodeThread(int buffers, QSize size) {
    for (int i = 0; i < buffers; ++i) {
        buffers_.push_back(std::make_unique<FramePixels>());
        buffers_.back()->allocate(size.width(), size.height());
        free_.push_back(buffers_.back().get());
    }
}

// A joinable std::thread must not be destroyed, so a thread still running is finished and joined
// here.
EncodeThread::~EncodeThread() {
    if (thread_.joinable()) finish();
}

QString EncodeThread::start(const QString& path, const QString& shownAs, const VideoFormat& video,
                            std::optional<AudioFormat> audio) {
    // Set before the thread starts, so the worker reads it without a lock.
    soundChannels_ = audio ? audio->channels : 0;
    std::promise<QString> opened;
    std::future<QString> result = opened.get_future();
    // Capturing opened by reference is valid because start blocks on result.get() until the worker
    // has set it.
    thread_ = std::thread(
        [this, path, shownAs, video, audio, &opened] { run(path, shownAs, video, audio, &opened); });
    QString error = result.get();
    // On an open error the worker has already returned; failed_ makes any later acquire return
    // null.
    if (!error.isEmpty()) {
        thread_.join();
        failed_ = true;
    }
    return error;
}

void EncodeThread::run(QString path, QString shownAs, VideoFormat video, std::optional<AudioFormat> audio,
                       std::promise<QString>* opened) {
    // libx264 starts its threads from this one, and they inherit its name.
    pthread_setname_np(pthread_self(), threadName);
    const QString openError = writer_.open(path, shownAs, video, audio);
    opened->set_value(openError);
    if (!openError.isEmpty()) return;

    double busy = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const double begin = threadSeconds();
        const bool end = job.kind == Job::Kind::End;
        // After the first error, later jobs are not handled, but the loop still returns buffers
        // and stops at End, so the drawing thread never blocks for good.
        if (error_.isEmpty()) error_ = handle(job);
        // handle returns the buffers of the jobs it handles, so this matters only for jobs skipped
        // after an error.
        if (job.pixels) release(job.pixels);
        busy += threadSeconds() - begin;
        if (!error_.isEmpty() && !failed()) {
            std::lock_guard lock(mutex_); // so that a waiting acquire() cannot miss it
            failed_ = true;
            changed_.notify_all();
        }
        if (end) break;
    }
    times_ = {writer_.video().convertSeconds(), writer_.video().encodeSeconds(), writer_.audio().seconds(),
              writer_.writeSeconds(), busy};
}

QString EncodeThread::handle(Job& job) {
    switch (job.kind) {
    case Job::Kind::Frame:
    case Job::Kind::Repeat: {
        QString error = job.pixels ? writer_.addFrame(*job.pixels) : writer_.repeatFrame();
        // The buffer goes back before the sound is encoded, so the drawing thread can reuse it
        // sooner.
        if (job.pixels) release(job.pixels);
        job.pixels = nullptr;
        if (error.isEmpty()) framesDone_.fetch_add(1, std::memory_order_relaxed);
        if (error.isEmpty()) error = addSound(job.sound);
        return error;
    }
    case Job::Kind::Sound:
        return addSound(job.sound);
    case Job::Kind::End:
        return writer_.finish();
    }
    return {};
}

QString EncodeThread::addSound(const std::vector<float>& sound) {
    if (soundChannels_ == 0 || sound.empty()) return {};
    // The count is whole frames: 1600 floats of stereo give 800 frames.
    return writer_.addAudio(sound.data(), static_cast<long long>(sound.size()) / soundChannels_);
}

void EncodeThread::release(FramePixels* pixels) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(pixels);
    }
    changed_.notify_all();
}

FramePixels* EncodeThread::acquire() {
    std::unique_lock lock(mutex_);
    // Failure is checked first, so acquire returns null once writing has failed even while buffers
    // are free.
    changed_.wait(lock, [this] { return !free_.empty() || failed(); });
    if (failed()) return nullptr;
    FramePixels* pixels = free_.back();
    free_.pop_back();
    return pixels;
}

void EncodeThread::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void EncodeThread::submit(FramePixels* pixels, std::vector<float> sound) {
    push({pixels ? Job::Kind::Frame : Job::Kind::Repeat, pixels, std::move(sound)});
}

void EncodeThread::submitSound(std::vector<float> sound) {
    push({Job::Kind::Sound, nullptr, std::move(sound)});
}

QString EncodeThread::finish() {
    // After the thread has been joined, a second call returns the stored error without queueing
    // another End.
    if (!thread_.joinable()) return error_;
    push({Job::Kind::End, nullptr, {}});
    thread_.join();
    return error_;
}

} // namespace orbo::tool
