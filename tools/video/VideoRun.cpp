/*
 * Drives one video's frames: run plays the lead-in, then steps the player through the window's
 * 1/60 s times. Kept frames are drawn into pixel buffers taken from the encoder, and each is
 * submitted with the sound gathered since the last submission. Sound reaches sound_ through the
 * player's onFeed callback, clipped to the stretch. Processor times collected along the way feed
 * stats.
 */
#include "tools/video/VideoRun.h"

#include "render/stored/StoredPicture.h"
#include "tools/CpuTime.h"
#include "tools/ModelPlayer.h"
#include "tools/WindowFrames.h"
#include "tools/video/EncodeThread.h"
#include "tools/video/FramePainter.h"
#include "tools/video/Progress.h"
#include "tools/video/StopSignals.h"
#include "tools/video/VideoRequest.h"

#include <algorithm>
#include <utility>

namespace orbo::tool {

VideoRun::VideoRun(const VideoRequest& r, const Stretch& st, SettingsStore& store, ModelPlayer& player,
                   FramePainter& painter, EncodeThread& encoder)
    : r_(r), st_(st), picture_(render::storedPictureSettings(store)), player_(player), painter_(painter),
      encoder_(encoder) {
    // The callback holds this, so the player must not feed samples after this VideoRun is gone.
    player_.onFeed = [this](const float* samples, long long first, long long frames) {
        keepSound(samples, first, frames);
    };
}

void VideoRun::keepSound(const float* samples, long long first, long long frames) {
    // Clips the fed block to the stretch's sample frames [first, end): a block starting at 1000
    // with 512 frames, against a stretch from 1200, keeps frames 1200 to 1511, starting 200 ×
    // channels floats in.
    const long long from = std::max(first, st_.first), to = std::min(first + frames, st_.end);
    if (to <= from) return;
    const auto ch = static_cast<std::size_t>(st_.channels);
    sound_.insert(sound_.end(), samples + static_cast<std::size_t>(from - first) * ch,
                  samples + static_cast<std::size_t>(to - first) * ch);
}

void VideoRun::advanceTo(double fileSeconds) {
    const double begin = threadSeconds();
    player_.advanceTo(fileSeconds);
    stepSeconds += threadSeconds() - begin;
}

bool VideoRun::drawFrame() {
    FramePixels* pixels = encoder_.acquire();
    if (!pixels) return false;
    ModelFrame frame(player_.model());
    painter_.paint(*pixels, player_.now(), frame.sources(), picture_, state_);
    modelSeconds += frame.modelSeconds();
    encoder_.submit(pixels, takeSound());
    return true;
}

long long VideoRun::run(Progress& progress) {
    const double begin = threadSeconds();
    const render::Size size{static_cast<double>(r_.size.width()), static_cast<double>(r_.size.height())};
    const LeadIn lead = leadIn(st_.from);
    playLeadIn(player_, lead, size, picture_, state_);

    // Window steps of 1/60 s from `from`: the window draws on every step (backdrops on every
    // other), the video keeps every step (60 a second) or every other one (30).
    const int drawEvery = windowStepsPerFrame(picture_.style);
    // keepEvery is 2 for 30 fps and 1 for 60 fps when the window steps 60 times a second.
    const int keepEvery = static_cast<int>(windowFrameRate) / r_.fps;
    long long frames = 0;
    for (long long step = 0; frames < st_.videoFrames; ++step) {
        advanceTo(st_.from + static_cast<double>(step) / windowFrameRate);
        // Traced: a 30 fps video with drawEvery 1 draws the odd steps only to move the picture's
        // memory; a 60 fps video with drawEvery 2 resubmits the last picture on the odd steps.
        const bool drawn = step % drawEvery == 0, kept = step % keepEvery == 0;
        if (!kept) {
            if (drawn) drawDiscarded(player_, size, picture_, state_);
            continue;
        }
        // Stops are checked only on kept steps and before a buffer is taken, so every counted
        // frame was submitted.
        if (StopSignals::received() || encoder_.failed()) break;
        if (drawn) {
            if (!drawFrame()) break;
        } else {
            encoder_.submit(nullptr, takeSound()); // the window still shows the last picture
        }
        ++frames;
        progress.update(encoder_.framesDone());
    }
    // The sound to the end of the stretch, or of the frames made when stopped early.
    advanceTo(std::min(st_.to, st_.from + static_cast<double>(frames) / r_.fps));
    encoder_.submitSound(takeSound());
    mainSeconds = threadSeconds() - begin;
    return frames;
}

VideoStats VideoRun::stats(const FramePainter& painter, const EncodeThread& encoder,
                           const std::map<QString, double>& threads, long long frames, double wall,
                           double process) const {
    const EncodeTimes& e = encoder.times();
    const double draw = painter.drawSeconds, read = painter.readSeconds;
    // The drawing thread's time not accounted for by stepping, the model, drawing and read-back,
    // clamped at zero.
    const double mainOther = std::max(0.0, mainSeconds - stepSeconds - modelSeconds - draw - read);
    const double driver =
        threads.count(QStringLiteral("llvmpipe")) ? threads.at(QStringLiteral("llvmpipe")) : 0;
    // The process time that the drawing thread, the llvmpipe threads and the encoder thread leave
    // over is put under libx264's threads, clamped at zero.
    const double x264 = std::max(0.0, process - mainSeconds - driver - e.thread);
    return {frames,
            wall,
            process,
            {{QStringLiteral("decode and feed the model"), stepSeconds},
             {QStringLiteral("model: display mix and spectrum"), modelSeconds},
             {QStringLiteral("draw (this thread)"), draw},
             {QStringLiteral("draw (GL driver threads)"), driver},
             {QStringLiteral("read-back"), read},
             {QStringLiteral("other (lead-in, hand-over)"), mainOther},
             {QStringLiteral("colour conversion"), e.convert},
             {QStringLiteral("encode H.264 (calls)"), e.encode},
             {QStringLiteral("encode H.264 (libx264 threads, rest)"), x264},
             {QStringLiteral("sound: resample and AAC"), e.audio},
             {QStringLiteral("mux and write"), e.write}}};
}

} // namespace orbo::tool
