/*
 * Sends FFmpeg's log lines into the lcFfmpeg category as debug messages, and turns off info output
 * of every orbo category by a filter rule.
 */
#include "tools/video/VideoLog.h"

#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace orbo::tool {

Q_LOGGING_CATEGORY(lcVideo, "orbo.video", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFfmpeg, "orbo.video.ffmpeg", QtWarningMsg)

namespace {

// Called on whichever thread logs (the encoder's, libx264's).
void forward(void* context, int level, const char* format, va_list args) {
    // Both filters run before any formatting, so messages that would be dropped cost no work.
    if (level > av_log_get_level() || !lcFfmpeg().isDebugEnabled()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    QString text = QString::fromUtf8(line).trimmed();
    if (!text.isEmpty()) qCDebug(lcFfmpeg).noquote() << text;
}

} // namespace

void routeFfmpegLog() {
    av_log_set_callback(forward);
}

void quietLibraryInfo() {
    QLoggingCategory::setFilterRules(QStringLiteral("orbo.*.info=false"));
}

} // namespace orbo::tool
