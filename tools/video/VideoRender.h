// orbo-tool video's work: a song played through the display model at the window's own frame
// times, every frame the video shows drawn as the window would draw it (the frames between,
// for a 30-frame video of a 60-frame picture, move the picture's memory without being
// kept), handed to the encoder thread with the song's own sound, and the MP4 put in place
// once whole.
#pragma once

#include "tools/video/VideoRequest.h"

namespace orbo::tool {

// Runs the request; messages go to standard error (and progress as the request asks).
// Returns the exit code: 0 when the file is whole, 2 for input that cannot be used or a file
// that cannot be written (nothing is left behind then), 128 + the signal when stopped by
// SIGINT or SIGTERM (the frames made so far are a playable file, unless there were none).
int renderVideo(const VideoRequest& request);

} // namespace orbo::tool
