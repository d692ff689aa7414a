/*
 * Drives the display model from a sound stream. start seeks the stream, sizes the block buffers,
 * registers a one-input simulated device and builds the model. advanceTo then moves the file
 * position and the manual clock forward together in steps, and feedUntil pushes the stream's
 * frames up to each step's end through the simulated platform before the clock moves. ModelFrame
 * answers a frame's level, spectrum and samples from the model. It caches the latter two, so each
 * is computed at most once per frame and its thread processor time is summed.
 */
#include "tools/ModelPlayer.h"

#include "audio/DisplayModel.h"
#include "store/SettingsStore.h"
#include "tools/CpuTime.h"
#include "tools/SoundStream.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace orbo::tool {

ModelPlayer::ModelPlayer(SettingsStore& store, QString clipFilePath)
    : store_(store), clipFilePath_(std::move(clipFilePath)) {}

ModelPlayer::~ModelPlayer() = default;

// position_ is set even without a stream, so advanceTo still steps the clock; feedUntil then
// returns at once and model_ stays null.
QString ModelPlayer::start(SoundStream* stream, double startSeconds) {
    position_ = startSeconds;
    if (!stream) return {};
    stream_ = stream;
    // Frames before the start count as fed: 12.0 s at 48000 Hz gives 576000. Only a nonzero start
    // needs a seek.
    fed_ = std::llround(startSeconds * stream->rate());
    if (fed_ > 0 && !stream->seek(fed_)) return QStringLiteral("cannot seek in '%1'").arg(stream->path());

    const auto channels = static_cast<std::size_t>(stream->channels());
    // The buffers are sized once for the largest block. pointers_ hold the data of channels_, so
    // channels_ must not be reallocated after this.
    interleaved_.resize(channels * maxBlock);
    channels_.assign(channels, std::vector<float>(maxBlock));
    pointers_.resize(channels);
    for (std::size_t c = 0; c < channels; ++c)
        pointers_[c] = channels_[c].data();

    // The stored input device name is the same text as the simulated device's name, and that
    // device is also made the default input.
    store_.setValue(keys::inputDeviceName, QStringLiteral("File"));
    SimDevice device;
    device.id = 1;
    device.name = QStringLiteral("File");
    device.inputStreams = {static_cast<std::uint32_t>(channels)};
    device.rate = stream->rate();
    platform_.addDevice(device);
    platform_.setDefaultInput(1);
    model_ = std::make_unique<DisplayModel>(platform_, store_, clock_,
                                            DisplayModelOptions{.clipFilePath = clipFilePath_});
    QCoreApplication::processEvents(); // the permission answer arrives queued
    if (!model_->running())
        return QStringLiteral("the display model did not start: %1").arg(model_->status());
    return {};
}

void ModelPlayer::feedUntil(double fileSeconds) {
    if (!stream_ || endedEarly_) return;
    // The target is clamped to the file's length: 12.5 s at 48000 Hz is 600000 unless the file is
    // shorter.
    const long long target = std::min(stream_->frames(), std::llround(fileSeconds * stream_->rate()));
    const auto channels = static_cast<std::size_t>(stream_->channels());
    while (fed_ < target) {
        // Blocks are at most maxBlock frames: going from 576000 to 600000 takes blocks of 8192,
        // 8192 and 7616.
        const long long want = std::min(maxBlock, target - fed_);
        const long long got = stream_->read(interleaved_.data(), want);
        // Once endedEarly_ is set, every later feedUntil returns at once, so the model hears
        // nothing more.
        if (got <= 0) {
            endedEarly_ = true;
            return;
        }
        for (long long f = 0; f < got; ++f)
            for (std::size_t c = 0; c < channels; ++c)
                channels_[c][static_cast<std::size_t>(f)] =
                    interleaved_[static_cast<std::size_t>(f) * channels + c];
        // onFeed sees the interleaved block before it is pumped. fed_ is still the block's first
        // frame here.
        if (onFeed) onFeed(interleaved_.data(), fed_, got);
        platform_.pumpInput(pointers_, static_cast<std::uint32_t>(got));
        fed_ += got;
        // A short block is still pumped and counted before feeding stops.
        if (got < want) {
            endedEarly_ = true;
            return;
        }
    }
}

void ModelPlayer::advanceTo(double fileSeconds) {
    // The file position is tracked apart from the clock, whose large absolute value cannot
    // resolve the last tiny remainder of a step.
    while (fileSeconds - position_ > 1e-6) {
        // From 12.0 s to 12.5 s this takes 30 steps of 1/60 s; a remainder smaller than a full
        // step becomes the last step.
        const double step = std::min(stepSeconds, fileSeconds - position_);
        feedUntil(position_ + step);
        clock_.advance(step);
        position_ += step;
    }
}

render::PictureSources ModelFrame::sources() {
    render::PictureSources s;
    // The level is not cached and asks the model on every call.
    s.level = [this] { return model_ ? double(model_->level()) : 0.0; };
    s.spectrum = [this] {
        // The outer optional records that the model was asked. The inner one is the model's
        // answer, which may be none, so a none answer is also not recomputed.
        if (!spectrum_) {
            const double begin = threadSeconds();
            spectrum_ = model_ ? model_->spectrum() : std::nullopt;
            modelSeconds_ += threadSeconds() - begin;
        }
        return *spectrum_;
    };
    s.samples = [this] {
        if (!samples_) {
            const double begin = threadSeconds();
            samples_ = model_ ? model_->displaySamples() : std::nullopt;
            modelSeconds_ += threadSeconds() - begin;
        }
        return *samples_;
    };
    return s;
}

} // namespace orbo::tool
