// Where a picture's data comes from: the display model's level, its spectrum and its
// samples, each asked for when a frame needs it. The ribbon and the contours ask for the
// spectrum once per frame; the backdrop asks for the spectrum (analyzer, EQ graph, bars) or
// the samples (waveform). An empty function counts as "nothing to show".
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace orbo::render {

struct PictureSources {
    std::function<double()> level; // 0 … 1
    std::function<std::optional<std::vector<double>>()> spectrum;
    std::function<std::optional<std::vector<float>>()> samples;

    double levelNow() const { return level ? level() : 0.0; }
};

} // namespace orbo::render
