/*
 * Muxes the packets of a VideoEncoder and, optionally, an AudioEncoder into an MP4 file through
 * libavformat. open must come first: it opens the encoders and makes one stream per encoder,
 * copying its codec parameters and time base. It then opens the file and writes the header. Every
 * packet passes through write, which times it and rescales it before the interleaved write. finish
 * drains both encoders, writes the trailer and closes the file. The format context is freed by
 * close, which the destructor calls, so an open that fails midway leaves nothing allocated once
 * the writer is gone.
 */
#include "tools/video/Mp4Writer.h"

#include "tools/CpuTime.h"
#include "tools/video/AvError.h"
#include "tools/video/VideoLog.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace orbo::tool {

Mp4Writer::~Mp4Writer() {
    close();
}

void Mp4Writer::close() {
    if (!format_) return;
    // After finish the file is already closed and pb is null, so only the context is freed here.
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
}

QString Mp4Writer::fileError(int status) const {
    return QStringLiteral("cannot write '%1': %2").arg(shownAs_, avErrorText(status));
}

QString Mp4Writer::open(const QString& path, const QString& shownAs, const VideoFormat& video,
                        std::optional<AudioFormat> audio) {
    routeFfmpegLog();
    shownAs_ = shownAs;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&format_, nullptr, "mp4", name.constData()) < 0 || !format_)
        return QStringLiteral("this FFmpeg cannot write MP4 files");
    // When the container keeps the codec headers in its own header, the encoders must be told so
    // before they open.
    const bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    if (QString error = video_.open(video, globalHeader); !error.isEmpty()) return error;
    videoStream_ = avformat_new_stream(format_, nullptr);
    if (!videoStream_) return QStringLiteral("out of memory");
    avcodec_parameters_from_context(videoStream_->codecpar, video_.context());
    videoStream_->time_base = video_.context()->time_base;
    videoStream_->avg_frame_rate = {video.fps, 1};
    if (audio) {
        if (QString error = audio_.open(*audio, globalHeader); !error.isEmpty()) return error;
        audioStream_ = avformat_new_stream(format_, nullptr);
        if (!audioStream_) return QStringLiteral("out of memory");
        avcodec_parameters_from_context(audioStream_->codecpar, audio_.context());
        audioStream_->time_base = audio_.context()->time_base;
    }

    // The file is created only after the encoders have opened, so a codec error leaves no file
    // behind.
    if (const int status = avio_open(&format_->pb, name.constData(), AVIO_FLAG_WRITE); status < 0)
        return fileError(status);
    AVDictionary* options = nullptr;
    // +faststart makes the muxer rewrite the file at the end with its index placed before the
    // media data.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int status = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (status < 0) return fileError(status);
    return {};
}

QString Mp4Writer::write(AVPacket* packet, AVStream* stream, const AVCodecContext* codec) {
    const double begin = threadSeconds();
    // Writing the header may change the stream's time base: if it became 1/15360, a picture at pts
    // 30 in 1/30 becomes 15360.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int status = av_interleaved_write_frame(format_, packet);
    writeSeconds_ += threadSeconds() - begin;
    return status < 0 ? fileError(status) : QString();
}

QString Mp4Writer::addFrame(const FramePixels& pixels) {
    if (QString error = video_.convert(pixels); !error.isEmpty()) return error;
    return repeatFrame();
}

QString Mp4Writer::repeatFrame() {
    const QString error =
        video_.encode([this](AVPacket* p) { return write(p, videoStream_, video_.context()); });
    // frames_ counts only the frames the encoder took and whose ready packets were all written.
    if (error.isEmpty()) ++frames_;
    return error;
}

QString Mp4Writer::addAudio(const float* interleaved, long long frames) {
    if (!audioStream_ || frames <= 0) return {};
    return audio_.add(interleaved, frames,
                      [this](AVPacket* p) { return write(p, audioStream_, audio_.context()); });
}

QString Mp4Writer::finish() {
    if (QString error =
            video_.flush([this](AVPacket* p) { return write(p, videoStream_, video_.context()); });
        !error.isEmpty())
        return error;
    if (audioStream_)
        if (QString error =
                audio_.flush([this](AVPacket* p) { return write(p, audioStream_, audio_.context()); });
            !error.isEmpty())
            return error;
    const double begin = threadSeconds();
    int status = av_write_trailer(format_);
    // Write errors may be held in the I/O context rather than returned, so they are checked here
    // too. The trailer's own error is reported first, then the close's.
    if (status >= 0 && format_->pb->error < 0) status = format_->pb->error;
    const int closed = avio_closep(&format_->pb);
    writeSeconds_ += threadSeconds() - begin;
    if (status < 0) return fileError(status);
    if (closed < 0) return fileError(closed);
    return {};
}

} // namespace orbo::tool
