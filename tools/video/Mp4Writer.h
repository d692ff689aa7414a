// An MP4 file with an H.264 picture track and an AAC sound track, written through
// libavformat: packets of both tracks interleaved by time, the index moved to the front at
// the end (so a browser can play the file while it loads). Every write is checked: a full
// disk is an error, not a short file.
//
//     Mp4Writer writer;
//     if (QString e = writer.open(path, video, audio); !e.isEmpty()) … // nothing written yet
//     writer.addFrame(pixels);  writer.repeatFrame();  writer.addAudio(samples, frames);
//     if (QString e = writer.finish(); !e.isEmpty()) … // the file is not usable
#pragma once

#include "tools/video/AudioEncoder.h"
#include "tools/video/FramePixels.h"
#include "tools/video/VideoEncoder.h"

#include <QString>
#include <optional>

struct AVFormatContext;
struct AVStream;

namespace orbo::tool {

class Mp4Writer {
public:
    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Creates (or empties) the file and writes its header; errors name the file as `shownAs`
    // (the name the user gave, for a file written under another until whole). Without an
    // audio format the file has the picture track alone. Returns an error text, empty when
    // all is well.
    QString open(const QString& path, const QString& shownAs, const VideoFormat& video,
                 std::optional<AudioFormat> audio);
    // The next frame of the picture; the pixels may be reused when this returns.
    QString addFrame(const FramePixels& pixels);
    // The last frame once more (a picture that stays for two frames of the video).
    QString repeatFrame();
    // The next samples of the sound, interleaved.
    QString addAudio(const float* interleaved, long long frames);
    // Drains the encoders, writes the index and closes the file. The file is whole only
    // when this returns no error.
    QString finish();

    long long framesWritten() const { return frames_; }
    const VideoEncoder& video() const { return video_; }
    const AudioEncoder& audio() const { return audio_; }
    double writeSeconds() const { return writeSeconds_; } // processor time in the muxer

private:
    QString write(AVPacket* packet, AVStream* stream, const AVCodecContext* codec);
    QString fileError(int status) const;
    void close();

    QString shownAs_;
    AVFormatContext* format_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    VideoEncoder video_;
    AudioEncoder audio_;
    long long frames_ = 0;
    double writeSeconds_ = 0;
};

} // namespace orbo::tool
