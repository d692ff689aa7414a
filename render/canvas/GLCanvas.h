// The OpenGL canvas: the pictures drawn on the GPU (or on Mesa's llvmpipe, the GL every
// Linux desktop has without one). Fills, strokes, gradients and opacity become one mesh
// whose edges carry their own anti-aliasing (no multisampling); plus-lighter adds
// premultiplied colour; a glow or a blur renders the drawing again into a reduced copy,
// blurs it and lays it back; layers draw into framebuffers of their own; clips use the
// stencil. Everything is recorded first and sent in a few draw calls by finish().
//
//     gl::GLBackend backend;          // once per context, context current
//     backend.initialize(error);
//     …per frame, with the target framebuffer bound:
//     GLCanvas canvas(backend, pixelSize, devicePixelRatio);
//     drawStylePicture(canvas, …);    // canvas units are points: pixels / ratio
//     canvas.finish();
#pragma once

#include "render/canvas/Canvas.h"
#include "render/canvas/gl/GLBackend.h"
#include "render/canvas/gl/GLFill.h"
#include "render/canvas/gl/GLStack.h"
#include "render/canvas/gl/GLStroke.h"

#include <QSize>
#include <optional>
#include <vector>

namespace orbo::render {

class GLCanvas : public Canvas {
public:
    // Draws into the framebuffer bound now, `pixelSize` device pixels, with one canvas
    // unit = `devicePixelRatio` pixels. The backend must be initialized and its context
    // current until finish().
    GLCanvas(gl::GLBackend& backend, QSize pixelSize, double devicePixelRatio = 1);
    ~GLCanvas() override;
    GLCanvas(const GLCanvas&) = delete;
    GLCanvas& operator=(const GLCanvas&) = delete;

    // Fills the whole target with a colour (before drawing, like filling the image).
    void clear(const Color& color);

    void fill(const Path& path, const Shading& shading, FillRule rule) override;
    void stroke(const Path& path, const Shading& shading, const StrokeStyle& style) override;
    using Canvas::stroke;
    // The tube's patches as one mesh (facing away left out where that is allowed), its lines
    // without a path each.
    void fillPatches(const PatchMesh& mesh) override;
    void strokeLines(const LineBatch& batch) override;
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
    const CanvasState& state() const override { return state_.canvas; }

    // Composites what is pending and runs everything on the GPU (without waiting for it).
    // Called by the destructor; the canvas draws nothing afterwards.
    void finish();

private:
    // Points within this distance of the line through their neighbours add nothing visible.
    static constexpr double simplifyTolerance = 0.1; // device pixels

    struct ClipPath {
        Path path;
        Affine transform;
        FillRule rule;
    };
    struct FullState {
        CanvasState canvas;
        std::vector<ClipPath> clips;
    };
    struct Group {
        bool active = false;
        std::vector<Filter> filters;
        BlendMode blend = BlendMode::Normal;
        double filterScale = 1;
    };
    enum class LayerKind { Full, BlurOnly };
    struct Layer {
        FullState saved;
        LayerKind kind;
        gl::TargetRef target;
        double sigma = 0; // BlurOnly: device pixels
    };

    // Where draws go now, and the list they are recorded in.
    gl::TargetRef currentTarget() const;
    std::vector<gl::Command>& sink();
    void prepareDraw(); // opens or flushes the filter group, rebuilds the clip
    void addDraw(const gl::DrawCommand& d);
    // Appends a draw as it is, never merged with the one before.
    static void pushDraw(std::vector<gl::Command>& list, const gl::DrawCommand& d);
    gl::DrawCommand drawFor(BlendMode blend, std::uint32_t first) const;
    std::uint32_t indexMark() const { return static_cast<std::uint32_t>(backend_.mesh().indexCount()); }
    bool clipActive() const { return !state_.clips.empty(); }
    void buildClip();
    void stencilFill(std::span<const gl::Polyline> polygons, gl::DevicePaint& paint, FillRule rule,
                     BlendMode blend, bool forClip, bool firstClip);
    // The painting passes of a stencil fill whose fan has counted the winding: the soft
    // edges outside it (mesh indices from `fringeFirst`), the cover (from `coverFirst` to
    // the end), and a pass clearing the edges' marks.
    void pushStencilPaint(std::vector<gl::Command>& list, BlendMode blend, bool table, bool evenOdd,
                          std::uint32_t fringeFirst, std::uint32_t coverFirst);
    double deviceScale() const;
    // Fills of one paint in a row wait here, so a stack of scaled copies can be drawn as one.
    struct Run {
        Shading shading;
        double opacity = 1;      // of the fills after the first
        double firstOpacity = 1; // of the first
        Affine transform;
        BlendMode blend = BlendMode::Normal;
        std::size_t count = 0; // polygons in runPolygons_
    };
    bool joinRun(const Shading& shading, const std::vector<Point>& polygon);
    // Whether the pending fills are a stack, and how to draw it (leaves the run pending).
    bool runStack(gl::StackDraw& draw);
    void flushRun();
    // Draws a stroke of a stack's lines, with the pending stack's fill when they share an
    // outline; false when the stroke is no such stack.
    bool strokeStack(const Path& path, const Shading& shading, const StrokeStyle& style);
    // Draws a thin line along the pending fill's edge with it; false when the stroke is not
    // that.
    bool outlineRun(const Path& path, const Shading& shading, const StrokeStyle& style);
    void drawBand(const gl::Stack& stack, const gl::StackDraw& draw, const gl::DevicePaint& paint,
                  const gl::DevicePaint* linePaint, BlendMode blend);
    void fillPolygon(std::vector<Point>& polygon, gl::DevicePaint& paint, BlendMode blend, FillRule rule);
    // Strokes device polylines (strokeSpace_ set) as one draw, stamped where its parts overlap.
    void emitStroke(std::span<const gl::Polyline> lines, const StrokeStyle& style,
                    const gl::DevicePaint& paint);
    // Draws what was stroked into the mesh from index `first` on, stamped when its parts may
    // overlap one another.
    void finishStroke(std::uint32_t first, bool stamped);
    // Draws a surface's placed patches level by level (GLCanvasBatches.cpp); the quads' indices
    // from `base` on are theirs.
    void drawPatchLevels(gl::PatchBatch& batch, std::uint32_t base, double outline);
    // Fills twisted patches of one level, which share no pixel, with the stencil, and outlines
    // them: a few draws for all of them.
    void stencilPatches(const gl::PatchBatch& batch, std::span<const gl::PatchBatch::Item> items,
                        double outline);
    // Strokes the lines of one level of a batch (GLLineLevels.h) as one draw.
    void strokeLevel(const LineBatch& batch, std::span<const gl::LineLevels::Placed> level, double scale);

    // Filters (GLCanvasEffects.cpp).
    void flushGroup();
    struct Region {
        double x0, y0, x1, y1;
    };
    using Tiles = gl::GLMesh::TileFrame;
    void groupEffect(const Tiles& area);
    void layerEffect(const Layer& layer, const Tiles& area);
    // Sigma in device pixels of a filter, and the scale of the reduced copy that blurs it.
    double sigmaOf(const Filter& filter, double filterScale) const;
    int reductionFor(double sigma) const;
    Region grown(const Tiles& area, double by) const;
    // Blurs reduced copy `a` (of `scale`) in place over the region, using `b` in between.
    void blurInPlace(gl::TargetRef a, gl::TargetRef b, double sigma, Region region);
    // A reduced copy of a full-size layer in `a`.
    void reduceLayer(gl::TargetRef layer, gl::TargetRef a, Region region);
    // Draws a composite over the area's tiles grown by `reach` device pixels.
    void compositeOver(gl::Command composite, const Tiles& area, double reach);
    void composite(gl::TargetRef source, bool glow, const float tint[4], BlendMode blend, bool clip,
                   const Tiles& area, double reach);
    std::uint32_t addQuad(Region r);
    void bindTarget(gl::TargetRef target);
    void clearRegion(Region r);
    void replay(const std::vector<gl::Command>& commands, bool reduced);

    gl::GLBackend& backend_;
    gl::CanvasScratch& scratch_ = backend_.canvasScratch();
    QSize pixelSize_;
    FullState state_;
    std::vector<FullState> saved_;
    std::vector<Layer> layers_;
    Group group_;
    std::vector<gl::Command>& groupCommands_ = scratch_.groupCommands;
    int effectDepth_ = 0; // nesting of reduced copies in use
    int fullLayers_ = 0;
    float depthBase_ = 0;
    bool clipDirty_ = false;
    std::optional<gl::TargetRef> clipBuiltOn_;
    bool finished_ = false;
    Run run_;
    std::vector<std::vector<Point>>& runPolygons_ = scratch_.runPolygons;
    gl::PolylineSet& clipLines_ = scratch_.clipLines;
    gl::Stack& stack_ = scratch_.stack;
    gl::Stack& lineStack_ = scratch_.lineStack;
    gl::MonotoneFill& monotone_ = scratch_.monotone;
    gl::LadderFill& ladder_ = scratch_.ladder;
    gl::PatchFill& patchFill_ = scratch_.patchFill;
    gl::Stroker& stroker_ = scratch_.stroker;
    gl::StrokeSpace strokeSpace_;
    gl::DevicePaint& batchPaint_ = scratch_.batchPaint;
    std::vector<Point>& batchPolygon_ = scratch_.batchPolygon;
};

} // namespace orbo::render
