// An audio file played through the display model as the live window hears it: the
// Simulated backend offers the file as the input device "File", a manual clock steps time
// in steps of at most 1/60 s (the ribbon's frame interval), and before the clock reaches a
// moment every sample up to that moment has been fed, in blocks of at most 8192 frames as
// a capture device delivers them. Display gain, limiter, levels and spectrum are the
// model's own code. `orbo-tool render` and `orbo-tool video` draw from it.
//
//     ModelPlayer player(store, dir.filePath("clips.json"));
//     if (QString e = player.start(stream.get(), 12.0); !e.isEmpty()) … // from 12 s
//     player.advanceTo(12.5);                  // the clock is 12.5 s later than at start
//     ModelFrame frame(player.model());        // what one frame asks of the model
//     render::composeFrame(image, player.now(), frame.sources(), store, state);
#pragma once

#include "audio/Clock.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/PictureSources.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbo {
class DisplayModel;
class SettingsStore;
} // namespace orbo

namespace orbo::tool {

class SoundStream;

class ModelPlayer {
public:
    static constexpr double stepSeconds = 1.0 / 60;
    static constexpr long long maxBlock = 8192;

    // The store and the stream given to start must outlive the player.
    ModelPlayer(SettingsStore& store, QString clipFilePath);
    ~ModelPlayer();

    // Starts the model on the stream at `startSeconds` of the file (the clock stands at its
    // start value there). Without a stream nothing plays and there is no model (silence).
    // Returns an error text, empty when all is well.
    QString start(SoundStream* stream, double startSeconds);

    // Steps the clock to this time of the file, feeding the samples before each step.
    // Past the end of the file the model hears nothing more.
    void advanceTo(double fileSeconds);

    double position() const { return position_; } // seconds of the file
    double now() const { return clock_.now(); }   // the model's clock
    DisplayModel* model() const { return model_.get(); }
    // True when the stream ended before a frame it announced (a damaged file).
    bool endedEarly() const { return endedEarly_; }

    // Sees every block fed to the model: interleaved samples, the block's first frame of the
    // file and its frame count. For the sound track of a video.
    std::function<void(const float* interleaved, long long first, long long frames)> onFeed;

private:
    void feedUntil(double fileSeconds);

    SettingsStore& store_;
    QString clipFilePath_;
    SimulatedPlatform platform_;
    ManualClock clock_;
    std::unique_ptr<DisplayModel> model_;
    SoundStream* stream_ = nullptr;
    double position_ = 0;
    long long fed_ = 0; // frames of the file fed so far (from its start)
    bool endedEarly_ = false;
    std::vector<float> interleaved_;
    std::vector<std::vector<float>> channels_;
    std::vector<const float*> pointers_;
};

// What one frame asks of the model, each at most once, as the view asks for it: the level,
// the spectrum, the samples. An empty model answers nothing (silence).
class ModelFrame {
public:
    explicit ModelFrame(DisplayModel* model) : model_(model) {}
    render::PictureSources sources();

    // Processor time spent in the model for this frame, in seconds (display mix and spectrum).
    double modelSeconds() const { return modelSeconds_; }

private:
    DisplayModel* model_;
    std::optional<std::optional<std::vector<double>>> spectrum_;
    std::optional<std::optional<std::vector<float>>> samples_;
    double modelSeconds_ = 0;
};

} // namespace orbo::tool
