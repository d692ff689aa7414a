/*
 * Reads audio through libsndfile. Both entry points open the file through one helper, which
 * rejects a file without channels or sample rate and hands back a handle that a unique_ptr deleter
 * closes on every return. probe takes frames, rate and channels from the header alone. readMono
 * checks and clamps the range, seeks to its first frame, reads every requested frame interleaved
 * in one call and folds each frame to one sample.
 */
#include "tools/AudioFile.h"

#include <memory>
#include <sndfile.h>

namespace orbo::tool {

namespace {

struct FileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, FileCloser>;

// On failure the error is set and the result is empty. sf_strerror(nullptr) gives the error of the
// last failed sf_open.
SndFile open(const QString& path, SF_INFO& info, QString* error) {
    // In read mode libsndfile wants the format field zero, so the struct is cleared before sf_open
    // fills it.
    info = {};
    SndFile file(sf_open(path.toLocal8Bit().constData(), SFM_READ, &info));
    if (!file) {
        *error = QStringLiteral("cannot read audio file '%1': %2")
                     .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate <= 0) {
        *error = QStringLiteral("'%1' holds no audio channels").arg(path);
        return nullptr;
    }
    return file;
}

} // namespace

std::optional<AudioFileInfo> probe(const QString& path, QString* error) {
    SF_INFO info;
    if (!open(path, info, error)) return std::nullopt;
    return AudioFileInfo{info.frames, double(info.samplerate), info.channels};
}

AudioFileResult readMono(const QString& path, long long first, long long count) {
    AudioFileResult result;
    SF_INFO info;
    SndFile file = open(path, info, &result.error);
    if (!file) return result;
    // first may equal the frame count; that reads zero frames and gives empty audio with no error.
    if (first < 0 || first > info.frames) {
        result.error = QStringLiteral("position %1 lies outside '%2'").arg(first).arg(path);
        return result;
    }
    // A negative or overlong count is cut to the end of the file: with 1000 frames, first 900 and
    // count 500, 100 frames are read.
    if (count < 0 || first + count > info.frames) count = info.frames - first;
    if (first > 0 && sf_seek(file.get(), first, SEEK_SET) < 0) {
        result.error = QStringLiteral("cannot seek in '%1'").arg(path);
        return result;
    }
    const int channels = info.channels;
    std::vector<float> interleaved(std::size_t(count) * std::size_t(channels));
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), count);
    // A short read is an error, with no partial audio.
    if (got != count) {
        result.error = QStringLiteral("'%1' ended early (truncated or damaged)").arg(path);
        return result;
    }
    MonoAudio audio;
    audio.sampleRate = double(info.samplerate);
    audio.samples.resize(std::size_t(count));
    for (long long i = 0; i < count; ++i) {
        // A stereo frame of (0.5, 0.5) becomes 1.0. Channels past the second are ignored.
        const float* frame = interleaved.data() + i * channels;
        // The display sums the pair without halving; a mono file is taken as it is.
        audio.samples[std::size_t(i)] = channels >= 2 ? frame[0] + frame[1] : frame[0];
    }
    result.audio = std::move(audio);
    return result;
}

} // namespace orbo::tool
