// The picture track: drawn frames converted to limited-range BT.709 YUV 4:2:0 and
// encoded as H.264 by libx264 with its own threads. The form every browser and player
// reads: High profile, 8 bits, yuv420p, colour tagged.
#pragma once

#include "tools/video/FramePixels.h"
#include "tools/video/PacketPump.h"

#include <QString>

struct AVCodecContext;
struct AVFrame;

namespace orbo::tool {

struct VideoFormat {
    int width = 1920;
    int height = 1080;
    int fps = 30;
    int crf = 20;                    // constant quality: lower is better and larger
    const char* preset = "veryfast"; // libx264's speed preset
};

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens libx264; `globalHeader` for containers that keep the parameter sets apart (MP4).
    // Returns an error text, empty when all is well.
    QString open(const VideoFormat& format, bool globalHeader);
    AVCodecContext* context() const { return codec_; }

    // Converts the pixels into the next frame (they may be reused as soon as this returns).
    QString convert(const FramePixels& pixels);
    // Encodes the converted frame (again, for a frame shown twice) as the next frame.
    QString encode(const PacketSink& sink);
    // Drains the frames the encoder still holds.
    QString flush(const PacketSink& sink);

    // Processor time of the calling thread in conversion and in encoding calls, seconds.
    double convertSeconds() const { return convertSeconds_; }
    double encodeSeconds() const { return pump_.seconds; }

private:
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    PacketPump pump_; // packets in the encoder's time base: one tick per frame
    long long next_ = 0;
    double convertSeconds_ = 0;
};

} // namespace orbo::tool
