// The reference rasteriser: draws into a QImage (ARGB32 premultiplied) with QPainter.
// Plus-lighter adds light (CompositionMode_Plus). Drawing done while glow or blur filters
// are set is collected in a group that is composited, with its halo or blur, when the
// filters or blend mode change, a layer ends, or the canvas finishes.
#pragma once

#include "render/canvas/Canvas.h"
#include "render/canvas/ThinStroke.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <vector>

namespace orbo::render {

class RasterCanvas : public Canvas {
public:
    // Draws onto `target`, which is converted to ARGB32_Premultiplied if needed and must
    // outlive the canvas. The canvas holds the pixels while it draws (`target` reads as a
    // null image meanwhile) and hands them back in finish() or its destructor.
    explicit RasterCanvas(QImage& target);
    ~RasterCanvas() override;
    RasterCanvas(const RasterCanvas&) = delete;
    RasterCanvas& operator=(const RasterCanvas&) = delete;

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
    const CanvasState& state() const override { return state_.canvas; }

    // Composites everything still pending (filter groups, open layers) onto the target.
    // Called by the destructor; drawing may continue afterwards.
    void finish();

    static QPainterPath toQPainterPath(const Path& path);

private:
    struct FullState {
        CanvasState canvas;
        std::optional<QPainterPath> clip; // device coordinates
    };
    struct Surface {
        QImage image;
        QRect dirty;
    };
    struct Group {
        bool active = false;
        std::vector<Filter> filters;
        BlendMode blend = BlendMode::Normal;
        double filterScale = 1;
    };

    void draw(const QPainterPath& path, const QBrush& brush, const QPen* pen);
    Surface& destination();
    QPainter& painterOn(Surface& surface);
    void endPainter();
    void flushGroup();
    // Applies the filters to the dirty part of `source` and composites it onto `onto`.
    void composite(Surface& source, Surface& onto, const std::vector<Filter>& filters, double filterScale,
                   BlendMode blend, double opacity, const std::optional<QPainterPath>& clip);
    static double scaleOf(const Affine& t);

    QImage* target_;
    Surface base_; // holds the target's pixels while drawing; handed back by finish()
    std::vector<Surface> layers_;
    std::vector<FullState> layerSaved_;
    Surface groupSurface_;
    Group group_;
    FullState state_;
    std::vector<FullState> saved_;
    QPainter painter_;
    Surface* painting_ = nullptr;
};

} // namespace orbo::render
