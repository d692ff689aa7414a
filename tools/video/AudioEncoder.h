// The sound track: the file's own samples encoded as AAC-LC. Mono stays mono; two or more
// channels become stereo (up to eight mixed down by their standard layout, more by their
// first pair, the pair the picture hears); a rate AAC does not know is resampled to 48 kHz.
#pragma once

#include "tools/video/PacketPump.h"

#include <QString>
#include <vector>

struct AVAudioFifo;
struct SwrContext;

namespace orbo::tool {

struct AudioFormat {
    int channels = 2; // of the samples handed over, interleaved
    int rate = 48000;
};

class AudioEncoder {
public:
    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    QString open(const AudioFormat& format, bool globalHeader);
    AVCodecContext* context() const { return codec_; }

    // Encodes interleaved samples (frames × the format's channels).
    QString add(const float* interleaved, long long frames, const PacketSink& sink);
    // Encodes what is left and drains the encoder.
    QString flush(const PacketSink& sink);

    // Processor time of the calling thread in resampling and encoding.
    double seconds() const { return seconds_ + pump_.seconds; }

private:
    QString encodeFull(const PacketSink& sink, bool last);

    AudioFormat format_;
    int inputChannels_ = 0; // channels handed to the resampler (the first pair of more than 8)
    std::vector<float> pair_;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* frame_ = nullptr;
    PacketPump pump_;    // packets in the encoder's time base: one tick per sample
    long long next_ = 0; // samples sent, at the encoder's rate
    double seconds_ = 0;
};

} // namespace orbo::tool
