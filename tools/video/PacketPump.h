// The send-and-receive step every FFmpeg encoder takes: a frame in (none: drain), then every
// packet it has ready out to a sink, with the processor time of the encoder's calls counted.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace orbo::tool {

// Takes a packet in the encoder's time base; returns an error text, empty when written.
using PacketSink = std::function<QString(AVPacket*)>;

struct PacketPump {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr; // reused for every packet
    const char* what = "";      // "H.264", "AAC": for the error text
    std::int64_t duration = 0;  // set on each packet when not 0 (a picture's one tick)
    double seconds = 0;         // processor time of the calling thread in the encoder

    // Sends the frame (null: the end) and hands every packet ready to the sink.
    QString send(const AVFrame* frame, const PacketSink& sink);
};

} // namespace orbo::tool
