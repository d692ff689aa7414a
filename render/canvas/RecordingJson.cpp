// JSON form of a recording, for `orbo-tool render --ops` and for reading a frame by eye.
#include "render/canvas/RecordingCanvas.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orbo::render {

namespace {

QJsonArray point(Point p) {
    return {p.x, p.y};
}

QJsonObject color(const Color& c) {
    return {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
}

QJsonObject affine(const Affine& t) {
    return {{"a", t.a}, {"b", t.b}, {"c", t.c}, {"d", t.d}, {"tx", t.tx}, {"ty", t.ty}};
}

// Each element becomes an array led by a tag: ["M", x, y], ["L", x, y], ["Z"], ["ellipse", x, y,
// width, height] or ["path", transform, elements]. Sub-paths recurse and keep their untransformed
// points beside their transform.
QJsonArray pathJson(const Path& path) {
    QJsonArray out;
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::Move:
            out.append(QJsonArray{"M", e.point.x, e.point.y});
            break;
        case Path::Kind::Line:
            out.append(QJsonArray{"L", e.point.x, e.point.y});
            break;
        case Path::Kind::Close:
            out.append(QJsonArray{"Z"});
            break;
        case Path::Kind::Ellipse: {
            const Rect& r = path.ellipses()[e.index];
            out.append(QJsonArray{"ellipse", r.x, r.y, r.width, r.height});
            break;
        }
        case Path::Kind::SubPath: {
            const Path::Transformed& sub = path.subPaths()[e.index];
            out.append(QJsonArray{"path", affine(sub.transform), pathJson(sub.path)});
            break;
        }
        }
    }
    return out;
}

// Stops are written as given, without the clamping or merging that the raster canvas applies, so
// the JSON shows exactly what was asked for.
QJsonObject shadingJson(const Shading& shading) {
    if (const Color* c = std::get_if<Color>(&shading)) return {{"color", color(*c)}};
    const auto& g = std::get<LinearGradient>(shading);
    QJsonArray stops;
    for (const GradientStop& s : g.stops)
        stops.append(QJsonObject{{"color", color(s.color)}, {"at", s.location}});
    return {
        {"linearGradient", QJsonObject{{"start", point(g.start)}, {"end", point(g.end)}, {"stops", stops}}}};
}

// Any filter that is not a glow is read as a blur.
QJsonObject filterJson(const Filter& filter) {
    if (const GlowFilter* g = std::get_if<GlowFilter>(&filter))
        return {{"glow", QJsonObject{{"color", color(g->color)}, {"radius", g->radius}}}};
    return {{"blur", QJsonObject{{"radius", std::get<BlurFilter>(filter).radius}}}};
}

// Any blend other than Normal is written as plusLighter, and clips appear only as a count because
// the state holds no clip geometry.
QJsonObject stateJson(const CanvasState& s, int layerDepth) {
    QJsonArray filters;
    for (const Filter& f : s.filters)
        filters.append(filterJson(f));
    return {{"opacity", s.opacity},
            {"blend", s.blend == BlendMode::Normal ? "normal" : "plusLighter"},
            {"transform", affine(s.transform)},
            {"filters", filters},
            {"clips", s.clipCount},
            {"layerDepth", layerDepth}};
}

} // namespace

// Produces one object per op with its name, its kind-specific fields and the state after it,
// gathered into an indented array.
QByteArray RecordingCanvas::toJson() const {
    QJsonArray list;
    for (const Op& op : ops_) {
        QJsonObject o{{"op", opKindName(op.kind)}};
        switch (op.kind) {
        case OpKind::Fill:
            o["path"] = pathJson(op.path);
            // fill() and stroke() always set shading, so the dereference holds for Fill and Stroke
            // ops.
            o["paint"] = shadingJson(*op.shading);
            o["rule"] = op.rule == FillRule::NonZero ? "nonZero" : "evenOdd";
            break;
        case OpKind::Stroke:
            o["path"] = pathJson(op.path);
            o["paint"] = shadingJson(*op.shading);
            // Any cap other than Butt prints as round, and any join other than Miter prints as
            // round.
            o["stroke"] = QJsonObject{{"width", op.style.width},
                                      {"cap", op.style.cap == LineCap::Butt ? "butt" : "round"},
                                      {"join", op.style.join == LineJoin::Miter ? "miter" : "round"},
                                      {"miterLimit", op.style.miterLimit}};
            break;
        case OpKind::Clip:
            o["path"] = pathJson(op.path);
            o["rule"] = op.rule == FillRule::NonZero ? "nonZero" : "evenOdd";
            break;
        case OpKind::AddFilter:
            o["filter"] = filterJson(*op.filter);
            break;
        case OpKind::SetOpacity:
            o["value"] = op.x;
            break;
        case OpKind::Translate:
        case OpKind::Scale:
            o["by"] = QJsonArray{op.x, op.y};
            break;
        // The remaining kinds carry no argument of their own; SetBlendMode's mode shows in the
        // state's blend.
        default:
            break;
        }
        o["state"] = stateJson(op.state, op.layerDepth);
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

} // namespace orbo::render
