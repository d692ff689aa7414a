// The OpenGL objects the canvas keeps for one context (programs, buffers, layer and
// reduced-copy framebuffers, the gradient table) and the runner of a frame's commands.
// Created once per context; a frame reuses every buffer, so drawing allocates nothing that
// grows with the picture once the first frames have sized them.
#pragma once

#include "render/canvas/gl/GLCommands.h"
#include "render/canvas/gl/GLFill.h"
#include "render/canvas/gl/GLLineLevels.h"
#include "render/canvas/gl/GLMesh.h"
#include "render/canvas/gl/GLPaint.h"
#include "render/canvas/gl/GLPatches.h"
#include "render/canvas/gl/GLPolyline.h"
#include "render/canvas/gl/GLStack.h"
#include "render/canvas/gl/GLStroke.h"

#include <QOpenGLExtraFunctions>
#include <QSize>
#include <QString>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class QOpenGLShaderProgram;

namespace orbo::render::gl {

// The canvas's working buffers: each frame's canvas reuses them (cleared, not freed), so a
// steady picture allocates nothing for its geometry.
struct CanvasScratch {
    MonotoneFill monotone;
    LadderFill ladder;
    PatchFill patchFill;
    Stroker stroker;
    Stack stack, lineStack;
    PolylineSet clipLines;
    std::vector<Point> batchPolygon;
    DevicePaint batchPaint{Color::clear(), 0, Affine{}};
    std::vector<std::vector<Point>> runPolygons;
    std::vector<Command> groupCommands;
};

class GLBackend : protected QOpenGLExtraFunctions {
public:
    GLBackend();
    ~GLBackend();
    GLBackend(const GLBackend&) = delete;
    GLBackend& operator=(const GLBackend&) = delete;

    // Needs the context current. Fails (with the reason) when the context is older than
    // OpenGL 3.3 / ES 3.0 or a shader does not build.
    bool initialize(QString& error);
    bool isValid() const { return valid_; }
    // Whether a band's fill and its added lines can be drawn in one pass.
    bool dualSource() const { return dualSource_; }
    // Releases the GL objects; needs the context current (the destructor cannot know).
    void release();

    // A frame into the framebuffer bound now, at this size in device pixels.
    void beginFrame(QSize pixelSize);
    QSize frameSize() const { return frameSize_; }

    // Scratch of the frame being recorded.
    GLMesh& mesh() { return mesh_; }
    SurfaceMesh& surface() { return surface_; }
    std::vector<Command>& commands() { return commands_; }
    std::vector<float>& quads() { return quads_; }
    PolylineSet& polylines() { return polylines_; }
    LineLevels& lineLevels() { return lineLevels_; }
    PatchBatch& patchBatch() { return patchBatch_; }
    CanvasScratch& canvasScratch() { return canvasScratch_; }
    // A row of the gradient table holding this gradient, for this frame; its v coordinate.
    float tableRow(const DevicePaint& paint);

    // Uploads the mesh and runs the commands, then leaves the frame's framebuffer bound
    // and the GL state as Qt expects it. Does not wait for the GPU.
    void run();
    // The draw calls the last run() made.
    int drawCalls() const { return drawCalls_; }

private:
    struct Target {
        GLuint fbo = 0, color = 0, depthStencil = 0;
        int width = 0, height = 0, scale = 1;
        bool coverage = false;
        bool depthPending = true; // depth and stencil to be cleared before they are used
    };
    struct Programs;

    Target& target(const TargetRef& ref);
    Target makeTarget(int width, int height, int scale, bool coverage = false);
    void dropTargets();
    void bind(const TargetRef& ref);
    void clear(const Command& c);
    void clearDepthIfPending();
    void draw(const DrawCommand& d);
    void blur(const Command& c);
    void composite(const Command& c);
    void applyStencil(Stencil s, bool clip);
    void applyBlend(BlendMode mode);
    void applyDualBlend();
    void drawQuads(std::uint32_t first, std::uint32_t count);
    void uploadTable();
    QOpenGLShaderProgram* paintProgram(const DrawCommand& d);

    bool valid_ = false;
    bool dualSource_ = false;
    std::unique_ptr<Programs> programs_;
    // One set of buffers, updated in place and reallocated only when a frame outgrows it.
    // Every frame is waited for before the next is recorded (read back into the window, or
    // finished), so an upload never finds the GPU still reading the last frame's geometry;
    // more sets would only hold more copies (a 3D tube's geometry is about 10 MB a set).
    static constexpr int bufferSets = 1;
    struct Buffers {
        GLuint meshVao = 0, meshVbo = 0, meshIbo = 0, quadVao = 0, quadVbo = 0;
        GLuint surfaceVao = 0, surfaceVbo = 0, surfaceIbo = 0;
        std::size_t vertexBytes = 0, indexBytes = 0, quadBytes = 0; // capacities
        std::size_t surfaceVertexBytes = 0, surfaceIndexBytes = 0;
    };
    std::array<Buffers, bufferSets> buffers_;
    int set_ = 0;
    GLuint meshVao_ = 0, quadVao_ = 0, surfaceVao_ = 0; // of the set in use
    void upload(GLenum target, GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes);
    GLuint tableTexture_ = 0;
    int tableRows_ = 0;

    // The frame.
    QSize frameSize_;
    GLint outerFbo_ = 0;
    GLint outerViewport_[4] = {};
    bool ownFrame_ = false; // the outer framebuffer lacks depth or stencil: draw here, then blit
    Target frame_;
    std::vector<Target> layers_, reduced_; // pooled, sized for frameSize_
    QSize targetsFor_;
    Target* bound_ = nullptr;

    GLMesh mesh_;
    SurfaceMesh surface_;
    std::vector<Command> commands_;
    std::vector<float> quads_;
    PolylineSet polylines_;
    LineLevels lineLevels_;
    PatchBatch patchBatch_;
    CanvasScratch canvasScratch_;
    std::vector<std::uint32_t> tablePixels_;
    std::unordered_map<std::uint64_t, float> tableIndex_; // gradient hash → row v

    // GL state as last set, to skip redundant calls.
    QOpenGLShaderProgram* program_ = nullptr;
    int blendState_ = -1;
    int stencilState_ = -1;
    int depthState_ = -1;
    bool colorMask_ = true;
    int drawCalls_ = 0;
};

} // namespace orbo::render::gl
