// The live window's frame schedule, for tools that draw what it would show: the ribbon and
// the contours draw a frame every 1/60 s, the backdrop styles every 1/30 s (every other
// step), and a picture at a moment of a song carries the memory of the frames before it
// (smoothers, turn, colour drift, limiter), which a lead-in of up to 20 s rebuilds.
//
//     const LeadIn lead = leadIn(at);            // starts at most 20 s before `at`
//     player.start(stream, lead.start);
//     playLeadIn(player, lead, size, settings, state); // the clock now stands at `at`
#pragma once

#include "render/KnobWaveStyle.h"
#include "render/StylePicture.h"

namespace orbo::tool {

class ModelPlayer;

inline constexpr double windowFrameRate = 60;
inline constexpr double leadInSeconds = 20;

struct LeadIn {
    double at = 0;       // the moment the lead-in ends at
    long long steps = 0; // 1/60 s steps before `at`
    double start = 0;    // at − steps / 60
};

// The lead-in to a moment: back to its start or 20 s, on a 1/60 s grid ending at `at`.
LeadIn leadIn(double at);

// Steps between two frames the window draws of the style: 2 for the backdrop styles, else 1.
int windowStepsPerFrame(render::KnobWaveStyle style);

// Plays the lead-in: steps the player from lead.start to lead.at, drawing every frame the
// window would draw before `at` on a canvas that is thrown away, so the state is the one
// the window has when it draws the frame at `at`.
void playLeadIn(ModelPlayer& player, const LeadIn& lead, render::Size size,
                const render::PictureSettings& settings, render::PictureState& state);

// One frame of the window that is not kept: only the state moves on.
void drawDiscarded(ModelPlayer& player, render::Size size, const render::PictureSettings& settings,
                   render::PictureState& state);

} // namespace orbo::tool
