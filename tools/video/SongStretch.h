// The stretch of a song a video shows, checked before anything is drawn or written: it lies
// within the file, decodes to its end (a first pass reads it, a fraction of a second for a
// three-minute song) and is not silent, for a video of silence shows nothing.
#pragma once

#include <QString>
#include <memory>

namespace orbo::tool {

class SoundStream;
struct VideoRequest;

// The part of the song the video shows.
struct Stretch {
    double from = 0, to = 0;      // seconds
    long long first = 0, end = 0; // sample frames [first, end)
    long long videoFrames = 0;    // frames of the video: the last one starts before `to`
    int channels = 0;
    double rate = 0;
};

// Opens the song of the request and fills the stretch; none, with the error in one line,
// when the song cannot be read, the stretch lies outside it, it ends early or is silent.
std::unique_ptr<SoundStream> openStretch(const VideoRequest& request, Stretch& stretch, QString* error);

} // namespace orbo::tool
