/*
 * Encodes pictures with libx264. open configures the codec and one YUV 4:2:0 frame, and convert
 * fills that frame from drawn pixels. encode sends the frame with the next timestamp, and flush
 * drains the encoder; both go through a PacketPump that hands the packets to a sink. A frame
 * converted once may be encoded several times, each time with a new timestamp.
 */
#include "tools/video/VideoEncoder.h"

#include "tools/CpuTime.h"
#include "tools/video/AvError.h"
#include "tools/video/ColourConversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace orbo::tool {

VideoEncoder::~VideoEncoder() {
    // These free functions accept null pointers, so the destructor also works after an open that
    // failed.
    av_packet_free(&pump_.packet);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

QString VideoEncoder::open(const VideoFormat& format, bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return QStringLiteral("this FFmpeg has no H.264 encoder (libx264)");
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    // A duration of 1 is one tick of the 1/fps time base, so each packet lasts one frame.
    pump_ = {codec_, av_packet_alloc(), "H.264", 1};
    if (!codec_ || !frame_ || !pump_.packet) return QStringLiteral("out of memory");
    codec_->width = format.width;
    codec_->height = format.height;
    // Timestamps count frames: at 30 fps, pts 90 is 3 s.
    codec_->time_base = {1, format.fps};
    codec_->framerate = {format.fps, 1};
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->gop_size = 5 * format.fps; // a key frame at least every 5 s, for seeking
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->thread_count = 0; // libx264 picks its threads for the machine
    // Puts the codec headers in the extradata for the container's header instead of in the stream.
    if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(codec_->priv_data, "preset", format.preset, 0);
    av_opt_set(codec_->priv_data, "profile", "high", 0);
    av_opt_set_double(codec_->priv_data, "crf", format.crf, 0);
    if (const int status = avcodec_open2(codec_, codec, nullptr); status < 0)
        return QStringLiteral("cannot start the H.264 encoder: %1").arg(avErrorText(status));

    // The frame's buffers can be allocated only once its format and size are set.
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = format.width;
    frame_->height = format.height;
    frame_->color_range = AVCOL_RANGE_MPEG;
    frame_->colorspace = AVCOL_SPC_BT709;
    frame_->color_primaries = AVCOL_PRI_BT709;
    frame_->color_trc = AVCOL_TRC_BT709;
    if (av_frame_get_buffer(frame_, 0) < 0) return QStringLiteral("out of memory");
    return {};
}

QString VideoEncoder::convert(const FramePixels& pixels) {
    const double begin = threadSeconds();
    if (pixels.width != codec_->width || pixels.height != codec_->height)
        return QStringLiteral("a %1x%2 frame in a %3x%4 video")
            .arg(pixels.width)
            .arg(pixels.height)
            .arg(codec_->width)
            .arg(codec_->height);
    // The encoder may still hold the last frame: write into a frame of our own then.
    if (av_frame_make_writable(frame_) < 0) return QStringLiteral("out of memory");
    // Each plane goes with its own line size, since the frame's rows may be padded.
    convertToYuv420(pixels, {frame_->data[0], frame_->data[1], frame_->data[2], frame_->linesize[0],
                             frame_->linesize[1], frame_->linesize[2]});
    convertSeconds_ += threadSeconds() - begin;
    return {};
}

QString VideoEncoder::encode(const PacketSink& sink) {
    // pts counts up from 0 on each call, so a repeated frame still advances one frame of time.
    frame_->pts = next_++;
    return pump_.send(frame_, sink);
}

QString VideoEncoder::flush(const PacketSink& sink) {
    // A null frame starts draining, and the packets still held go to the sink.
    return pump_.send(nullptr, sink);
}

} // namespace orbo::tool
