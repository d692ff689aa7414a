/*
 * Records each canvas call as an Op while tracking the same state changes a drawing canvas would:
 * opacity, blend, transform, filters, clip count, and the save and layer stacks. Every Op carries
 * a copy of the state after the call and the number of open layers, so a test can read an
 * operation in context without replaying earlier ones.
 */
#include "render/canvas/RecordingCanvas.h"

#include <algorithm>

namespace orbo::render {

// The returned reference points into ops_ and stays valid only until the next record call, since
// emplace_back may reallocate. layerDepth counts the layers open before this operation.
RecordingCanvas::Op& RecordingCanvas::record(OpKind kind) {
    Op& op = ops_.emplace_back();
    op.kind = kind;
    op.layerDepth = static_cast<int>(layerSaved_.size());
    return op;
}

void RecordingCanvas::fill(const Path& path, const Shading& shading, FillRule rule) {
    Op& op = record(OpKind::Fill);
    op.path = path;
    op.shading = shading;
    op.rule = rule;
    op.state = state_;
}

void RecordingCanvas::stroke(const Path& path, const Shading& shading, const StrokeStyle& style) {
    Op& op = record(OpKind::Stroke);
    op.path = path;
    op.shading = shading;
    op.style = style;
    op.state = state_;
}

void RecordingCanvas::setOpacity(double opacity) {
    state_.setOpacity(opacity);
    Op& op = record(OpKind::SetOpacity);
    // The raw argument is kept in x, while state holds whatever CanvasState::setOpacity made of
    // it.
    op.x = opacity;
    op.state = state_;
}

void RecordingCanvas::setBlendMode(BlendMode mode) {
    state_.blend = mode;
    record(OpKind::SetBlendMode).state = state_;
}

void RecordingCanvas::translate(double x, double y) {
    state_.translate(x, y);
    Op& op = record(OpKind::Translate);
    op.x = x;
    op.y = y;
    op.state = state_;
}

void RecordingCanvas::scale(double x, double y) {
    state_.scale(x, y);
    Op& op = record(OpKind::Scale);
    op.x = x;
    op.y = y;
    op.state = state_;
}

void RecordingCanvas::clip(const Path& path, FillRule rule) {
    // Only the count is tracked in the state; the clip geometry lives in the op's path.
    ++state_.clipCount;
    Op& op = record(OpKind::Clip);
    op.path = path;
    op.rule = rule;
    op.state = state_;
}

void RecordingCanvas::addFilter(const Filter& filter) {
    state_.filters.push_back(filter);
    Op& op = record(OpKind::AddFilter);
    op.filter = filter;
    op.state = state_;
}

void RecordingCanvas::beginLayer() {
    // BeginLayer is recorded before the reset, so it shows the state outside the layer, and its
    // depth equals that of the matching EndLayer, which records after popping.
    record(OpKind::BeginLayer).state = state_;
    layerSaved_.push_back(state_);
    state_.opacity = 1;
    state_.blend = BlendMode::Normal;
    state_.filters.clear();
}

void RecordingCanvas::endLayer() {
    // An unbalanced endLayer or restore records nothing.
    if (layerSaved_.empty()) return;
    state_ = layerSaved_.back();
    layerSaved_.pop_back();
    record(OpKind::EndLayer).state = state_;
}

void RecordingCanvas::save() {
    saved_.push_back(state_);
    record(OpKind::Save).state = state_;
}

void RecordingCanvas::restore() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
    record(OpKind::Restore).state = state_;
}

// The pointers point into ops_ and are invalidated by any later recording or clear().
std::vector<const RecordingCanvas::Op*> RecordingCanvas::drawOps() const {
    std::vector<const Op*> out;
    for (const Op& op : ops_)
        if (op.kind == OpKind::Fill || op.kind == OpKind::Stroke) out.push_back(&op);
    return out;
}

void RecordingCanvas::clear() {
    ops_.clear();
    saved_.clear();
    layerSaved_.clear();
    state_ = {};
}

const char* opKindName(RecordingCanvas::OpKind kind) {
    using K = RecordingCanvas::OpKind;
    switch (kind) {
    case K::Fill:
        return "fill";
    case K::Stroke:
        return "stroke";
    case K::SetOpacity:
        return "setOpacity";
    case K::SetBlendMode:
        return "setBlendMode";
    case K::Translate:
        return "translate";
    case K::Scale:
        return "scale";
    case K::Clip:
        return "clip";
    case K::AddFilter:
        return "addFilter";
    case K::BeginLayer:
        return "beginLayer";
    case K::EndLayer:
        return "endLayer";
    case K::Save:
        return "save";
    case K::Restore:
        return "restore";
    }
    // Reached only for values outside the enumerators.
    return "?";
}

} // namespace orbo::render
