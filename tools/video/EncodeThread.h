// The encoder's own thread, so that drawing the next frame overlaps converting and encoding
// the last ones: the drawing thread takes a free pixel buffer, draws into it and hands it
// over with the sound that goes with it; the encoder thread owns the MP4 writer (libx264's
// threads start from it) and gives the buffer back once converted. A few buffers are in
// flight at most, so memory stays bounded however long the song.
//
//     EncodeThread encoder(3, size);
//     if (QString e = encoder.start(path, video, audio); !e.isEmpty()) …
//     FramePixels* pixels = encoder.acquire();     // null once the writer has failed
//     … draw into *pixels …
//     encoder.submit(pixels, std::move(sound));
//     QString e = encoder.finish();                // empty: the file is whole
#pragma once

#include "tools/video/Mp4Writer.h"

#include <QSize>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orbo::tool {

// Where the encoder thread's processor time went, in seconds (its own calls; libx264's
// worker threads are counted apart, by thread name).
struct EncodeTimes {
    double convert = 0; // RGB to YUV
    double encode = 0;  // libx264 calls
    double audio = 0;   // resampling and AAC
    double write = 0;   // muxing and file writes
    double thread = 0;  // the thread in all, waiting excluded
};

class EncodeThread {
public:
    static constexpr const char* threadName = "orbo-encode";

    EncodeThread(int buffers, QSize size);
    ~EncodeThread();
    EncodeThread(const EncodeThread&) = delete;
    EncodeThread& operator=(const EncodeThread&) = delete;

    // Starts the thread and opens the writer there (see Mp4Writer::open); returns its error,
    // empty when all is well.
    QString start(const QString& path, const QString& shownAs, const VideoFormat& video,
                  std::optional<AudioFormat> audio);

    // A buffer to draw into; waits while every buffer is in flight. Null once writing failed.
    FramePixels* acquire();
    // Hands over the next frame (from acquire), or the last frame again (null), with the
    // sound of its span (interleaved, in the audio format given to start).
    void submit(FramePixels* pixels, std::vector<float> sound);
    // The sound after the last frame.
    void submitSound(std::vector<float> sound);

    // Waits for everything handed over, finishes the file and ends the thread. Returns the
    // first error of writing, empty when the file is whole.
    QString finish();

    bool failed() const { return failed_.load(std::memory_order_acquire); }
    long long framesDone() const { return framesDone_.load(std::memory_order_relaxed); }
    // Valid after finish.
    const EncodeTimes& times() const { return times_; }

private:
    struct Job {
        enum class Kind { Frame, Repeat, Sound, End } kind;
        FramePixels* pixels = nullptr;
        std::vector<float> sound;
    };

    void push(Job job);
    void run(QString path, QString shownAs, VideoFormat video, std::optional<AudioFormat> audio,
             std::promise<QString>* opened);
    QString handle(Job& job);
    QString addSound(const std::vector<float>& sound);
    void release(FramePixels* pixels);

    std::vector<std::unique_ptr<FramePixels>> buffers_;
    std::vector<FramePixels*> free_;
    std::deque<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    Mp4Writer writer_;
    int soundChannels_ = 0;
    QString error_; // the first error, read after join
    std::atomic<bool> failed_{false};
    std::atomic<long long> framesDone_{0};
    EncodeTimes times_;
};

} // namespace orbo::tool
