// A canvas that draws nothing and keeps every operation with its geometry, paint and the
// context state at that moment, so tests can check exactly what a renderer asked for.
#pragma once

#include "render/canvas/Canvas.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace orbo::render {

class RecordingCanvas : public Canvas {
public:
    enum class OpKind {
        Fill,
        Stroke,
        SetOpacity,
        SetBlendMode,
        Translate,
        Scale,
        Clip,
        AddFilter,
        BeginLayer,
        EndLayer,
        Save,
        Restore
    };

    struct Op {
        OpKind kind;
        Path path;                         // Fill, Stroke, Clip
        std::optional<Shading> shading;    // Fill, Stroke
        FillRule rule = FillRule::NonZero; // Fill, Clip
        StrokeStyle style;                 // Stroke
        std::optional<Filter> filter;      // AddFilter
        double x = 0, y = 0;               // SetOpacity (x), Translate, Scale
        CanvasState state;                 // the state in force after the operation
        int layerDepth = 0;                // open layers at the time of the operation
    };

    void fill(const Path& path, const Shading& shading, FillRule rule) override;
    void stroke(const Path& path, const Shading& shading, const StrokeStyle& style) override;
    using Canvas::stroke;
    void setOpacity(double opacity) override;
    void setBlendMode(BlendMode mode) override;
    void translate(double x, double y) override;
    void scale(double x, double y) override;
    void clip(const Path& path, FillRule rule) override;
    void addFilter(const Filter& filter) override;
    void beginLayer() override;
    void endLayer() override;
    void save() override;
    void restore() override;
    const CanvasState& state() const override { return state_; }

    const std::vector<Op>& ops() const { return ops_; }
    // Only the fills and strokes, in order.
    std::vector<const Op*> drawOps() const;
    void clear();

    // Every operation as a JSON array: operation name, path elements, paint and state.
    QByteArray toJson() const;

private:
    Op& record(OpKind kind);

    CanvasState state_;
    std::vector<CanvasState> saved_;
    std::vector<CanvasState> layerSaved_;
    std::vector<Op> ops_;
};

const char* opKindName(RecordingCanvas::OpKind kind);

} // namespace orbo::render
