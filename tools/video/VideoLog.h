// The video command's log: its own category "orbo.video", and FFmpeg's messages (libx264's
// statistics, the muxer's notes) under "orbo.video.ffmpeg" at debug level, since every
// failure reaches the user as the command's own one-line error. See them with
// QT_LOGGING_RULES="orbo.video*.debug=true".
#pragma once

#include <QLoggingCategory>

namespace orbo::tool {

Q_DECLARE_LOGGING_CATEGORY(lcVideo)
Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)

// Routes FFmpeg's log into lcFfmpeg (for the whole process; once is enough).
void routeFfmpegLog();
// Keeps the libraries' informational lines (the input the model listens to, the GL canvas
// it draws with) off the terminal unless QT_LOGGING_RULES asks for them.
void quietLibraryInfo();

} // namespace orbo::tool
