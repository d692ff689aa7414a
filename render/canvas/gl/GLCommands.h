// What the OpenGL canvas asks of the GPU, recorded while the picture is drawn and run in
// one go when it is finished: target switches, clears, draws of index ranges of the
// frame's mesh, blur passes and composites of reduced copies and layers.
#pragma once

#include "render/canvas/Paint.h"

#include <cstdint>

namespace orbo::render::gl {

// A framebuffer the commands draw into: the frame, or a pooled layer or reduced copy.
struct TargetRef {
    enum class Kind : std::uint8_t { Frame, Layer, Reduced };
    Kind kind = Kind::Frame;
    std::uint8_t index = 0; // within its kind
    std::uint8_t scale = 1; // device pixels per target pixel
    bool coverage = false;  // a reduced copy of the coverage alone (one channel, read as alpha)
    friend bool operator==(const TargetRef&, const TargetRef&) = default;
};

enum class Stencil : std::uint8_t {
    Off,
    Clip,            // only inside the clip
    FanNonZero,      // winding count in the low six bits
    FanEvenOdd,      // parity in the lowest bit
    FringeOutside,   // where the winding is zero, once per pixel
    CoverNonZero,    // where the winding is not zero; clears the count
    CoverEvenOdd,    // where the parity is odd; clears it
    ClipFirst,       // the clip bit where the winding is not zero (clip being built)
    ClipOutsideOff,  // clears the clip bit where the winding is zero
    ClipCountOff,    // clears the count
    ClipEvenFirst,   // as ClipFirst, even-odd
    ClipEvenOutside, // as ClipOutsideOff, even-odd
};

enum class Depth : std::uint8_t { Off, StampRecord, StampPaint };

struct DrawCommand {
    bool table = false; // colours from the gradient table
    bool colorWrite = true;
    BlendMode blend = BlendMode::Normal;
    Stencil stencil = Stencil::Off;
    bool clip = false; // the clip bit applies (fans and covers read it themselves)
    Depth depth = Depth::Off;
    float depthBase = 0;
    float outline = 0;                  // > 0: a line of this half width along the fill's edges (OUTLINE)
    bool stack = false;                 // a band of scaled copies (GLStack.h)
    bool surface = false;               // patches of a surface (GLPatches.h): its own mesh
    bool overlaps = false;              // surface: some quads overlap (they need the full program)
    int stackMode = 0;                  // 1 fill, 2 lines, 4 the fill adds, 8 the lines add
    float stackFill[4] = {};            // first factor, step, count, the outline's opacity ratio
    float stackLines[4] = {};           // first factor, step, count, half width
    std::uint32_t first = 0, count = 0; // index range in the mesh
};

struct Command {
    enum class Kind : std::uint8_t { Bind, Clear, Draw, Blur, Composite };
    Kind kind = Kind::Draw;
    TargetRef target;       // Bind: the target; Blur, Composite: the source
    DrawCommand draw;       // Draw
    bool clearColor = true; // Clear: colour as well as depth and stencil
    float rect[4] = {};     // Clear: device rectangle x0, y0, x1, y1 (empty: all)
    // Blur: one direction over the quads, reading `target`.
    bool vertical = false;
    float sigma = 0; // texels of the source
    // Composite: draws `target` scaled to device size over the quads.
    bool glow = false;
    float tint[4] = {}; // glow: premultiplied colour; otherwise [3] is the opacity
    BlendMode blend = BlendMode::Normal;
    bool clip = false;
    std::uint32_t firstQuad = 0, quadCount = 0; // in the quad list (six vertices each)
};

} // namespace orbo::render::gl
