// The drawing surface every picture is drawn on. Renderers see only this interface, so
// the same picture can be recorded for checks, rasterised with QPainter or drawn on the GPU.
#pragma once

#include "render/canvas/Batch.h"
#include "render/canvas/Paint.h"
#include "render/canvas/Path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbo::render {

// The context state that applies to everything drawn afterwards.
struct CanvasState {
    double opacity = 1;
    BlendMode blend = BlendMode::Normal;
    Affine transform;
    std::vector<Filter> filters;
    int clipCount = 0; // clip paths intersected so far

    // Opacity outside 0–1 is clamped; a value that is no number counts as fully opaque.
    void setOpacity(double value) { opacity = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0; }
    void translate(double x, double y) { transform = transform.after(Affine::translation(x, y)); }
    void scale(double x, double y) { transform = transform.after(Affine::scaling(x, y)); }
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void fill(const Path& path, const Shading& shading, FillRule rule = FillRule::NonZero) = 0;
    virtual void stroke(const Path& path, const Shading& shading, const StrokeStyle& style) = 0;
    // A bare line width: butt caps, miter joins.
    void stroke(const Path& path, const Shading& shading, double width) {
        stroke(path, shading, StrokeStyle{width});
    }

    // Many fills or strokes at once (Batch.h): by default replayed one by one; a canvas may
    // draw them in fewer steps, never differently.
    virtual void fillPatches(const PatchMesh& mesh) { replayPatches(*this, mesh); }
    virtual void strokeLines(const LineBatch& batch) { replayLines(*this, batch); }

    // Opacity multiplier 0–1 (values outside are clamped).
    virtual void setOpacity(double opacity) = 0;
    virtual void setBlendMode(BlendMode mode) = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scale(double x, double y) = 0;
    virtual void clip(const Path& path, FillRule rule = FillRule::NonZero) = 0;
    // Filters accumulate until the state is restored; they apply to everything drawn after.
    virtual void addFilter(const Filter& filter) = 0;

    // Operations between the two calls go into a separate layer that starts with opacity 1,
    // normal blending and no filters (transform and clip carry over), and is then composited
    // onto the context with the context's opacity, blend mode and filters. Layers nest.
    virtual void beginLayer() = 0;
    virtual void endLayer() = 0;

    // Work on a copy of the context: restore() brings back the state saved by save().
    virtual void save() = 0;
    virtual void restore() = 0;

    virtual const CanvasState& state() const = 0;
};

} // namespace orbo::render
