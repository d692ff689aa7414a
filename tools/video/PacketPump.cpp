/*
 * Runs one encoder exchange. It sends a frame, or with null the end of the stream, then receives
 * packets until the encoder wants more input or is drained, handing each packet to the sink.
 */
#include "tools/video/PacketPump.h"

#include "tools/CpuTime.h"
#include "tools/video/AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace orbo::tool {

QString PacketPump::send(const AVFrame* frame, const PacketSink& sink) {
    double begin = threadSeconds();
    int status = avcodec_send_frame(codec, frame);
    while (status >= 0) {
        status = avcodec_receive_packet(codec, packet);
        if (status < 0) break;
        if (duration) packet->duration = duration;
        // The clock stops before the sink and restarts after it, so seconds holds only the
        // encoder's share.
        seconds += threadSeconds() - begin;
        const QString error = sink(packet);
        av_packet_unref(packet);
        if (!error.isEmpty()) return error;
        begin = threadSeconds();
    }
    seconds += threadSeconds() - begin;
    // EAGAIN means the encoder needs more input and EOF that it is drained; both end the step
    // without error.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
    return QStringLiteral("the %1 encoder failed: %2").arg(QLatin1String(what), avErrorText(status));
}

} // namespace orbo::tool
