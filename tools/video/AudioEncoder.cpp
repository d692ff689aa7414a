/*
 * Encodes interleaved float samples as AAC through three stages: open sets up the encoder, a
 * resampler to planar floats at the encoder's rate and an audio FIFO. Each add converts its block
 * into the FIFO, and encodeFull then cuts it into frames of the encoder's frame_size and sends
 * them through pump_ to the sink. flush drains the resampler, sends the short final frame and then
 * a null frame to drain the encoder. open must succeed before any add, and flush comes last. Frame
 * timestamps count samples at the output rate.
 */
#include "tools/video/AudioEncoder.h"

#include "tools/CpuTime.h"
#include "tools/video/AvError.h"

#include <algorithm>
#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace orbo::tool {

namespace {

// The rates AAC carries; anything else is resampled to 48 kHz.
constexpr std::array<int, 13> aacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
// Above this count, add keeps only the first two channels instead of letting the resampler downmix
// them.
constexpr int maxMixedChannels = 8;

} // namespace

// Each call tolerates a member still null, so the destructor also copes with an open that failed
// part way or never ran.
AudioEncoder::~AudioEncoder() {
    av_packet_free(&pump_.packet);
    av_frame_free(&frame_);
    if (fifo_) av_audio_fifo_free(fifo_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
}

QString AudioEncoder::open(const AudioFormat& format, bool globalHeader) {
    format_ = format;
    // For example, 6 channels go to the resampler as 5.1 and are mixed to stereo, while 10
    // channels become 2 copied by add.
    inputChannels_ = format.channels > maxMixedChannels ? 2 : format.channels;
    const int outChannels = format.channels == 1 ? 1 : 2;
    const bool known = std::find(aacRates.begin(), aacRates.end(), format.rate) != aacRates.end();
    // 44100 is kept; 37800 is not in the table and becomes 48000.
    const int outRate = known ? format.rate : 48000;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return QStringLiteral("this FFmpeg has no AAC encoder");
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    // The packet is stored before the null check so the destructor frees it even when the check
    // fails.
    pump_ = {codec_, av_packet_alloc(), "AAC", 0};
    if (!codec_ || !frame_ || !pump_.packet) return QStringLiteral("out of memory");
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = outRate;
    av_channel_layout_default(&codec_->ch_layout, outChannels);
    codec_->bit_rate = outChannels == 1 ? 128000 : 192000;
    // One tick per sample, matching the pts that encodeFull counts in next_.
    codec_->time_base = {1, outRate};
    if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int status = avcodec_open2(codec_, codec, nullptr); status < 0)
        return QStringLiteral("cannot start the AAC encoder: %1").arg(avErrorText(status));

    AVChannelLayout in{};
    // The default layout for the count means, for example, 6 channels are downmixed as the
    // standard 5.1 layout.
    av_channel_layout_default(&in, inputChannels_);
    int status = swr_alloc_set_opts2(&swr_, &codec_->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &in,
                                     AV_SAMPLE_FMT_FLT, format.rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (status >= 0) status = swr_init(swr_);
    if (status < 0) return QStringLiteral("cannot convert the sound: %1").arg(avErrorText(status));
    // Sized for one frame at first; add grows it before each write.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, outChannels, codec_->frame_size);
    if (!fifo_) return QStringLiteral("out of memory");
    return {};
}

QString AudioEncoder::add(const float* interleaved, long long frames, const PacketSink& sink) {
    const double begin = threadSeconds();
    // True only when more than eight channels arrived.
    if (inputChannels_ != format_.channels) { // the first pair of many channels
        pair_.resize(static_cast<std::size_t>(frames) * 2);
        for (long long f = 0; f < frames; ++f) {
            pair_[static_cast<std::size_t>(2 * f)] = interleaved[f * format_.channels];
            pair_[static_cast<std::size_t>(2 * f + 1)] = interleaved[f * format_.channels + 1];
        }
        interleaved = pair_.data();
    }
    // An upper bound on the output for these frames plus whatever the resampler still holds, so at
    // flush, with no frames, it covers the delayed tail.
    const int capacity = swr_get_out_samples(swr_, static_cast<int>(frames));
    if (capacity > 0) {
        if (av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + capacity) < 0)
            return QStringLiteral("out of memory");
        // One block for all output planes, channel c starting at c × capacity; at most two
        // channels are ever output, hence the two-entry pointer array.
        std::vector<float> planes(static_cast<std::size_t>(capacity) *
                                  static_cast<std::size_t>(codec_->ch_layout.nb_channels));
        std::array<std::uint8_t*, 2> out{};
        for (int c = 0; c < codec_->ch_layout.nb_channels; ++c)
            out[static_cast<std::size_t>(c)] =
                reinterpret_cast<std::uint8_t*>(planes.data() + static_cast<std::size_t>(c * capacity));
        const auto* in = reinterpret_cast<const std::uint8_t*>(interleaved);
        const int got =
            swr_convert(swr_, out.data(), capacity, interleaved ? &in : nullptr, static_cast<int>(frames));
        if (got < 0) return QStringLiteral("cannot convert the sound: %1").arg(avErrorText(got));
        // Only the samples actually produced are queued, which may be fewer than capacity.
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), got);
    }
    seconds_ += threadSeconds() - begin;
    return encodeFull(sink, false);
}

// The order matters: resampler tail into the FIFO, then the partial last frame, then a null frame
// so the encoder emits the packets it still holds.
QString AudioEncoder::flush(const PacketSink& sink) {
    if (const QString error = add(nullptr, 0, sink); !error.isEmpty()) return error;
    if (const QString error = encodeFull(sink, true); !error.isEmpty()) return error;
    return pump_.send(nullptr, sink);
}

// With frame_size 1024 and 2500 samples queued, two full frames go out and 452 samples stay; when
// last is set, those 452 go out as a short frame.
QString AudioEncoder::encodeFull(const PacketSink& sink, bool last) {
    const int size = codec_->frame_size;
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
        const double begin = threadSeconds();
        const int count = std::min(size, av_audio_fifo_size(fifo_));
        // The frame is reused, so the previous buffers are dropped before new ones of this size
        // are allocated.
        av_frame_unref(frame_);
        frame_->nb_samples = count;
        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) return QStringLiteral("out of memory");
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count);
        frame_->pts = next_;
        next_ += count;
        seconds_ += threadSeconds() - begin;
        // On an error the loop stops and any samples still queued stay in the FIFO.
        if (const QString error = pump_.send(frame_, sink); !error.isEmpty()) return error;
    }
    return {};
}

} // namespace orbo::tool
