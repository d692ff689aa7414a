/*
 * Rebuilds the live window's drawing state up to a chosen moment. leadIn lays a 1/60 s grid back
 * from that moment. playLeadIn steps the player along the grid and draws each frame the window
 * would have drawn onto a recording canvas that is thrown away. Only the picture state carries
 * over to the caller.
 */
#include "tools/WindowFrames.h"

#include "render/canvas/RecordingCanvas.h"
#include "tools/ModelPlayer.h"

#include <algorithm>
#include <cmath>

namespace orbo::tool {

LeadIn leadIn(double at) {
    LeadIn lead;
    lead.at = at;
    // The 1e-9 keeps a product that lands a hair under a whole number from losing a step. at = 100
    // gives 1200 steps and start 80; at = 0.5 gives 30 steps and start 0.
    lead.steps = static_cast<long long>(std::floor(std::min(at, leadInSeconds) * windowFrameRate + 1e-9));
    lead.start = at - static_cast<double>(lead.steps) / windowFrameRate;
    return lead;
}

int windowStepsPerFrame(render::KnobWaveStyle style) {
    return render::isBackdropStyle(style) ? 2 : 1;
}

void drawDiscarded(ModelPlayer& player, render::Size size, const render::PictureSettings& settings,
                   render::PictureState& state) {
    ModelFrame frame(player.model());
    render::RecordingCanvas discard;
    render::drawStylePicture(discard, size, player.now(), frame.sources(), settings, state);
}

void playLeadIn(ModelPlayer& player, const LeadIn& lead, render::Size size,
                const render::PictureSettings& settings, render::PictureState& state) {
    const int every = windowStepsPerFrame(settings.style);
    // Counts down so that time moves forward: j = steps is lead.start and j = 1 is one step before
    // `at`. With every = 2, only even j are drawn.
    for (long long j = lead.steps; j >= 1; --j) {
        player.advanceTo(lead.at - static_cast<double>(j) / windowFrameRate);
        if (j % every == 0) drawDiscarded(player, size, settings, state);
    }
    // The last advance lands exactly on `at` and draws nothing; that frame is left to the caller.
    player.advanceTo(lead.at);
}

} // namespace orbo::tool
