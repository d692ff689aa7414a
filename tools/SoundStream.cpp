/*
 * Wraps a libsndfile handle opened for reading. open checks the channel count and the rate, then
 * copies the format into fields that the accessors return. seek and read move the handle and keep
 * position_ in step with it. The destructor closes the handle. When open fails it returns no
 * stream and writes the reason through `error`, which must point to a string.
 */
#include "tools/SoundStream.h"

#include <QFile>
#include <sndfile.h>

namespace orbo::tool {

std::unique_ptr<SoundStream> SoundStream::open(const QString& path, QString* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *error =
            QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return nullptr;
    }
    // The format is rejected before any stream exists, so every SoundStream has 1 to maxChannels
    // channels and a rate from minRate to maxRate. The handle is closed here because nothing owns
    // it yet.
    if (info.channels < 1 || info.channels > maxChannels || info.samplerate < minRate ||
        info.samplerate > maxRate) {
        sf_close(file);
        *error =
            QStringLiteral("'%1' has %2 channels at %3 Hz; 1 to %4 channels at 8 to 384 kHz are supported")
                .arg(path)
                .arg(info.channels)
                .arg(info.samplerate)
                .arg(maxChannels);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it and plain new is used inside
    // this member.
    std::unique_ptr<SoundStream> stream(new SoundStream);
    stream->file_ = file;
    stream->path_ = path;
    stream->channels_ = info.channels;
    stream->rate_ = info.samplerate;
    stream->frames_ = info.frames;
    return stream;
}

SoundStream::~SoundStream() {
    if (file_) sf_close(file_);
}

bool SoundStream::seek(long long frame) {
    // A negative frame is refused before libsndfile sees it. On any failure position_ keeps its
    // old value.
    if (frame < 0 || sf_seek(file_, frame, SEEK_SET) < 0) return false;
    position_ = frame;
    return true;
}

long long SoundStream::read(float* interleaved, long long count) {
    long long done = 0;
    // libsndfile may hand over less than asked before the end (some decoders read by packet).
    while (done < count) {
        // Each pass writes after the frames already read. With 2 channels and done = 100, it
        // starts at float 200 and asks for count − 100 frames.
        const sf_count_t got = sf_readf_float(file_, interleaved + done * channels_, count - done);
        // Zero or less means the end of the file or a read error. Either one ends the loop, and
        // the short count returned tells the caller.
        if (got <= 0) break;
        done += got;
    }
    position_ += done;
    return done;
}

} // namespace orbo::tool
