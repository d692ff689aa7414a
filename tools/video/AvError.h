// FFmpeg's status codes as the words of one error line.
#pragma once

#include <QString>

extern "C" {
#include <libavutil/error.h>
}

namespace orbo::tool {

inline QString avErrorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

} // namespace orbo::tool
