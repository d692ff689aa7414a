/*
 * Opens the requested song and fills the Stretch with its rate, channels, time range, sample range
 * and count of video frames. It rejects ranges past the end, audio that ends early and silent
 * stretches. The last two come from a scanning pass that leaves the stream where it started.
 */
#include "tools/video/SongStretch.h"

#include "tools/SoundStream.h"
#include "tools/video/SoundScan.h"
#include "tools/video/VideoRequest.h"

#include <algorithm>
#include <cmath>

namespace orbo::tool {

namespace {

QString seconds(double s) {
    // Six significant digits, so 12.5 stays "12.5".
    return QString::number(s, 'g', 6);
}

} // namespace

std::unique_ptr<SoundStream> openStretch(const VideoRequest& r, Stretch& st, QString* error) {
    auto stream = SoundStream::open(r.audio, error);
    if (!stream) return nullptr;
    const double length = static_cast<double>(stream->frames()) / stream->rate();
    st.rate = stream->rate();
    st.channels = stream->channels();
    st.from = r.from;
    // Without --to the stretch runs to the song's end.
    st.to = r.to.value_or(length);
    if (stream->frames() == 0) {
        *error = QStringLiteral("'%1' holds no audio").arg(r.audio);
        return nullptr;
    }
    // Allows half a sample past the end, so a --to rounded from the length itself is accepted.
    if (st.from >= length || st.to > length + 0.5 / st.rate) {
        *error = QStringLiteral("--%1 %2 lies past the end of '%3' (%4 s)")
                     .arg(st.from >= length ? QStringLiteral("from") : QStringLiteral("to"))
                     .arg(seconds(st.from >= length ? st.from : st.to), r.audio, seconds(length));
        return nullptr;
    }
    st.first = std::llround(st.from * st.rate);
    // end is clamped so rounding never reaches past the last sample.
    st.end = std::min(stream->frames(), std::llround(st.to * st.rate));
    // The epsilon keeps a product such as 300.0000001 from rounding up: 10 s at 30 fps give 300
    // frames, 10.01 s give 301.
    st.videoFrames = static_cast<long long>(std::ceil((st.to - st.from) * r.fps - 1e-6));
    const SoundScan scan = scanSound(*stream, st.first, st.end - st.first);
    if (scan.frames < st.end - st.first) {
        *error = QStringLiteral("'%1' ended early at %2 s (truncated or damaged)")
                     .arg(r.audio, seconds(static_cast<double>(st.first + scan.frames) / st.rate));
        return nullptr;
    }
    if (scan.peak < silenceBelow) {
        *error = r.to || r.from > 0
                     ? QStringLiteral("'%1' is silent from %2 s to %3 s: there is nothing to draw")
                           .arg(r.audio, seconds(st.from), seconds(st.to))
                     : QStringLiteral("'%1' is silent: there is nothing to draw").arg(r.audio);
        return nullptr;
    }
    return stream;
}

} // namespace orbo::tool
