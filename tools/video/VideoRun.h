// The loop that makes the frames of a video: the song plays through the display model at the
// window's own frame times, every frame the video keeps is drawn as the window would draw it
// (the window's frames between, for a 30-frame video of a 60-frame picture, move the
// picture's memory without being kept) and handed to the encoder thread with its sound.
#pragma once

#include "render/StylePicture.h"
#include "tools/video/SongStretch.h"
#include "tools/video/VideoStats.h"

#include <map>
#include <utility>
#include <vector>

namespace orbo {
class SettingsStore;
}

namespace orbo::tool {

class EncodeThread;
class FramePainter;
class ModelPlayer;
class Progress;
struct VideoRequest;

// The render loop: the lead-in, then the window's 1/60 s steps from the stretch's start,
// every frame the video keeps drawn (or the last one handed over again, where the window
// draws less often than the video shows), with the song's sound of its span.
class VideoRun {
public:
    VideoRun(const VideoRequest& r, const Stretch& st, SettingsStore& store, ModelPlayer& player,
             FramePainter& painter, EncodeThread& encoder);

    // Plays the lead-in, then draws and hands over every frame; stops early on a signal or
    // when the encoder has failed. Returns the frames handed over.
    long long run(Progress& progress);

    // Where the time went, with the painter's and the encoder's figures and the processor
    // time of the process's threads by name (read before the encoder's threads end).
    VideoStats stats(const FramePainter& painter, const EncodeThread& encoder,
                     const std::map<QString, double>& threads, long long frames, double wall,
                     double process) const;

    double mainSeconds = 0;  // processor time of this thread in the loop
    double modelSeconds = 0; // spectrum and samples asked by the pictures
    double stepSeconds = 0;  // feeding the model and its ticks (decoding included)

private:
    void keepSound(const float* samples, long long first, long long frames);
    std::vector<float> takeSound() { return std::exchange(sound_, {}); }
    void advanceTo(double fileSeconds);
    bool drawFrame();

    const VideoRequest& r_;
    const Stretch& st_;
    render::PictureSettings picture_; // read from the store once: it does not change in a run
    ModelPlayer& player_;
    FramePainter& painter_;
    EncodeThread& encoder_;
    render::PictureState state_;
    std::vector<float> sound_;
};

} // namespace orbo::tool
