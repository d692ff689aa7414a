// An audio file read front to back in blocks of interleaved floats, through libsndfile
// (WAV, AIFF, FLAC, Ogg Vorbis and Opus, MP3 and the rest it knows). The one reader of
// `orbo-tool render` and `orbo-tool video`.
//
//     QString error;
//     auto stream = SoundStream::open(path, &error);   // none: error says why, in one line
//     stream->seek(48000);                             // to 1 s at 48 kHz
//     std::vector<float> block(4096 * stream->channels());
//     long long got = stream->read(block.data(), 4096);
#pragma once

#include <QString>
#include <memory>

struct sf_private_tag;

namespace orbo::tool {

class SoundStream {
public:
    static constexpr int maxChannels = 64;
    static constexpr int minRate = 8000, maxRate = 384000;

    // Opens the file; none for a file that is missing, not audio, or has no channels or a rate
    // outside minRate … maxRate (the error names the file and the reason).
    static std::unique_ptr<SoundStream> open(const QString& path, QString* error);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    const QString& path() const { return path_; }
    int channels() const { return channels_; }
    double rate() const { return rate_; }
    // The frame count the file announces (a damaged file may hold fewer).
    long long frames() const { return frames_; }
    long long position() const { return position_; }

    // Moves to a frame; false when the file cannot seek there.
    bool seek(long long frame);
    // Reads up to `count` frames into `interleaved` (count × channels floats); returns the
    // frames read, fewer only at the end of the file or where it is damaged.
    long long read(float* interleaved, long long count);

private:
    SoundStream() = default;
    sf_private_tag* file_ = nullptr;
    QString path_;
    int channels_ = 0;
    double rate_ = 0;
    long long frames_ = 0;
    long long position_ = 0;
};

} // namespace orbo::tool
