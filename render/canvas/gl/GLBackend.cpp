/*
 * Sets up and owns the GL side of the canvas for one context. initialize checks the context
 * version, builds every shader program variant from resource files with defines, and creates the
 * vertex arrays, buffers and gradient-table texture. target and makeTarget hand out the frame,
 * layer and reduced-copy framebuffers, keeping layers and reduced copies in pools sized for the
 * current frame. beginFrame clears the per-frame scratch and decides whether to draw straight into
 * the bound framebuffer or into one of its own. tableRow collects each distinct gradient into a
 * row of the table during recording, and uploadTable sends those rows to the texture.
 */
#include "render/canvas/gl/GLBackend.h"

#include "render/canvas/gl/GLPrograms.h"

#include <QFile>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <cstring>

// The profile category shows only warnings and above unless it is turned up, so its info and debug
// output costs nothing by default.
Q_LOGGING_CATEGORY(lcGLCanvas, "orbo.render.gl")
Q_LOGGING_CATEGORY(lcGLProfile, "orbo.render.gl.profile", QtWarningMsg)

static void initShaderResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in a function at global
    // scope and called from initialize.
    Q_INIT_RESOURCE(orbo_gl_shaders);
}

namespace orbo::render::gl {

namespace {

// Returns the shader text with the defines placed right after the #version line, which must stay
// first. For "#version 330 core\nvoid main…" versionEnd is 17, so head keeps the first 18 bytes.
// Returns empty when the resource is missing or no newline follows the version line.
QByteArray shaderSource(const char* file, const QByteArray& defines, bool es) {
    QFile f(QStringLiteral(":/orbo/gl/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray text = f.readAll();
    // The files say "#version 330 core"; OpenGL ES 3.0 reads the same code as 300 es.
    const qsizetype versionEnd = text.indexOf('\n', text.indexOf("#version"));
    if (versionEnd < 0) return {};
    QByteArray head = text.left(versionEnd + 1);
    // For ES the whole version line is replaced, and default precisions are added because ES
    // fragment shaders have none of their own.
    if (es) head = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    return head + defines + text.mid(versionEnd + 1);
}

// Compiles both stages into the program and links it. On failure it writes the file names, the
// defines and the GL log into error and leaves the program as far as it got.
bool build(QOpenGLShaderProgram& program, const char* vertex, const char* fragment, const QByteArray& defines,
           bool es, QString& error) {
    const QByteArray vs = shaderSource(vertex, defines, es), fs = shaderSource(fragment, defines, es);
    if (vs.isEmpty() || fs.isEmpty()) {
        error = QStringLiteral("shader source %1 or %2 is missing").arg(vertex, fragment);
        return false;
    }
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, vs) ||
        !program.addShaderFromSourceCode(QOpenGLShader::Fragment, fs) || !program.link()) {
        error = QStringLiteral("%1 + %2 %3: %4")
                    .arg(vertex, fragment, QString::fromLatin1(defines), program.log());
        return false;
    }
    return true;
}

} // namespace

GLBackend::GLBackend() = default;

GLBackend::~GLBackend() = default;

bool GLBackend::initialize(QString& error) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        error = QStringLiteral("no current OpenGL context");
        return false;
    }
    const QSurfaceFormat format = context->format();
    const bool es = context->isOpenGLES();
    // Packs the version so one comparison works: 3.3 gives 33, ES 3.0 gives 30, 4.1 gives 41.
    const int version = format.majorVersion() * 10 + format.minorVersion();
    if (version < (es ? 30 : 33)) {
        error = QStringLiteral("OpenGL %1.%2 is too old (3.3 or ES 3.0 needed)")
                    .arg(format.majorVersion())
                    .arg(format.minorVersion());
        return false;
    }
    initializeOpenGLFunctions();
    initShaderResources();
    programs_ = std::make_unique<Programs>();
    Programs& p = *programs_;
    // Each build is required. The chain stops at the first failure, so error holds that program's
    // reason, and programs_ is dropped so no half-built set stays behind.
    if (!build(p.paint, "paint.vert", "paint.frag", {}, es, error) ||
        !build(p.paintTable, "paint.vert", "paint.frag", "#define LUT\n", es, error) ||
        !build(p.paintStamp, "paint.vert", "paint.frag", "#define STAMP\n", es, error) ||
        !build(p.paintTableStamp, "paint.vert", "paint.frag", "#define LUT\n#define STAMP\n", es, error) ||
        !build(p.paintOutline, "paint.vert", "paint.frag", "#define OUTLINE\n", es, error) ||
        !build(p.stack, "stack.vert", "stack.frag", {}, es, error) ||
        !build(p.surface, "surface.vert", "surface.frag", {}, es, error) ||
        !build(p.surfacePlain, "surface.vert", "surface.frag", "#define PLAIN\n", es, error) ||
        !build(p.blur, "texture.vert", "blur.frag", {}, es, error) ||
        !build(p.compositeGlow, "texture.vert", "composite.frag", "#define GLOW\n", es, error) ||
        !build(p.compositeCopy, "texture.vert", "composite.frag", {}, es, error)) {
        programs_.reset();
        return false;
    }
    // A fill and the lines that add light over it in one pass need dual-source blending
    // (desktop OpenGL 3.3); without it they are drawn one after the other.
    QString dualError;
    // Optional: on ES the build is never tried, and a failed desktop build only leaves dualSource_
    // false. Its error is kept out of the caller's message.
    dualSource_ = !es && build(p.stackDual, "stack.vert", "stack.frag", "#define DUAL\n", es, dualError);

    // A vertex array with its vertex and index buffers, bound; its attributes are floats.
    const auto newIndexedArray = [&](GLuint& vao, GLuint& vbo, GLuint& ibo) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    };
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset into that
    // buffer, not an address.
    const auto floats = [&](GLsizei stride, GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    for (Buffers& b : buffers_) {
        newIndexedArray(b.meshVao, b.meshVbo, b.meshIbo);
        const auto attribute = [&](GLuint index, GLint size, std::size_t offset) {
            floats(sizeof(GLVertex), index, size, offset);
        };
        attribute(0, 2, offsetof(GLVertex, x));
        attribute(1, 4, offsetof(GLVertex, paint));
        attribute(2, 4, offsetof(GLVertex, edge));
        attribute(3, 2, offsetof(GLVertex, grow));
        attribute(4, 4, offsetof(GLVertex, edgeGrow));

        newIndexedArray(b.surfaceVao, b.surfaceVbo, b.surfaceIbo);
        const auto surfaceAttribute = [&](GLuint index, GLint size, std::size_t offset) {
            floats(sizeof(SurfaceVertex), index, size, offset);
        };
        surfaceAttribute(0, 2, offsetof(SurfaceVertex, x));
        surfaceAttribute(1, 4, offsetof(SurfaceVertex, paint));
        surfaceAttribute(2, 4, offsetof(SurfaceVertex, edge));
        // Each overlap takes its own vec4 location, packed one after another from over. With two
        // overlaps, locations 3 and 4 hold them, and overlapInfo's eight floats follow as two
        // vec4s at 5 and 6.
        constexpr GLuint overs = maxPieceOverlaps;
        for (GLuint k = 0; k < overs; ++k)
            surfaceAttribute(3 + k, 4, offsetof(SurfaceVertex, over) + k * 4 * sizeof(float));
        surfaceAttribute(3 + overs, 4, offsetof(SurfaceVertex, overlapInfo));
        surfaceAttribute(4 + overs, 4, offsetof(SurfaceVertex, overlapInfo) + 4 * sizeof(float));

        // The quad array has no index buffer; its single attribute is a 2-float position.
        glGenVertexArrays(1, &b.quadVao);
        glBindVertexArray(b.quadVao);
        glGenBuffers(1, &b.quadVbo);
        glBindBuffer(GL_ARRAY_BUFFER, b.quadVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    }
    // The VAO is unbound first, so unbinding the index buffer (which a VAO records) cannot detach
    // it from a mesh array. The array-buffer binding is not VAO state, so unbinding it is
    // harmless.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Only the name and sampling state are set here; uploadTable allocates storage on first use.
    // Clamping keeps the ends of a gradient from wrapping round.
    glGenTextures(1, &tableTexture_);
    glBindTexture(GL_TEXTURE_2D, tableTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    valid_ = true;
    qCInfo(lcGLCanvas) << "OpenGL canvas on" << reinterpret_cast<const char*>(glGetString(GL_RENDERER))
                       << reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return true;
}

// Does nothing unless initialize succeeded; afterwards the backend must be initialized again
// before use.
void GLBackend::release() {
    if (!valid_) return;
    dropTargets();
    if (frame_.fbo) {
        glDeleteFramebuffers(1, &frame_.fbo);
        glDeleteTextures(1, &frame_.color);
        glDeleteRenderbuffers(1, &frame_.depthStencil);
        frame_ = {};
    }
    for (Buffers& b : buffers_) {
        glDeleteVertexArrays(1, &b.meshVao);
        glDeleteVertexArrays(1, &b.quadVao);
        glDeleteVertexArrays(1, &b.surfaceVao);
        glDeleteBuffers(1, &b.surfaceVbo);
        glDeleteBuffers(1, &b.surfaceIbo);
        glDeleteBuffers(1, &b.meshVbo);
        glDeleteBuffers(1, &b.meshIbo);
        glDeleteBuffers(1, &b.quadVbo);
        b = {};
    }
    glDeleteTextures(1, &tableTexture_);
    programs_.reset();
    valid_ = false;
}

// Width and height are clamped to at least 1, so a zero-sized frame still gets a valid texture.
// The new framebuffer is left bound, so callers must rebind what they need.
GLBackend::Target GLBackend::makeTarget(int width, int height, int scale, bool coverage) {
    Target t;
    t.width = std::max(1, width);
    t.height = std::max(1, height);
    t.scale = scale;
    t.coverage = coverage;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    // GL_TEXTURE_SWIZZLE_A maps alpha to the red channel, so shaders that read .a see the
    // coverage.
    if (coverage) {
        // One channel: a quarter of the memory to blur and read back; it reads as alpha.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.width, t.height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &t.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    // An incomplete framebuffer is only logged; the target is still returned and used.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        qCWarning(lcGLCanvas) << "framebuffer" << t.width << "x" << t.height << "is incomplete";
    return t;
}

// Frees the layer and reduced pools but not frame_, which beginFrame manages on its own.
void GLBackend::dropTargets() {
    for (std::vector<Target>* list : {&layers_, &reduced_}) {
        for (Target& t : *list) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteTextures(1, &t.color);
            glDeleteRenderbuffers(1, &t.depthStencil);
        }
        list->clear();
    }
}

// Returned references point into vectors that may grow on a later call, so one must not be held
// across another target() call.
GLBackend::Target& GLBackend::target(const TargetRef& ref) {
    if (ref.kind == TargetRef::Kind::Frame) return frame_;
    // A change of frame size drops every pooled target; they are rebuilt at the new size only as
    // they are asked for.
    if (targetsFor_ != frameSize_) {
        dropTargets();
        targetsFor_ = frameSize_;
    }
    const int w = frameSize_.width(), h = frameSize_.height();
    if (ref.kind == TargetRef::Kind::Layer) {
        while (layers_.size() <= ref.index)
            layers_.push_back(makeTarget(w, h, 1));
        return layers_[ref.index];
    }
    // Reduced copies: one pooled list; index counts within a scale.
    int seen = 0;
    // seen advances only for targets of the same scale and coverage, because && stops before
    // seen++ for the others, so index counts within that kind alone.
    for (Target& t : reduced_)
        if (t.scale == ref.scale && t.coverage == ref.coverage && seen++ == ref.index) return t;
    const int s = ref.scale;
    // Appends enough targets of this kind to reach the index, rounding size up: width 1001 at
    // scale 2 gives 501. With one scale-2 target and index 1, one target is added and returned.
    for (; seen <= ref.index; ++seen)
        reduced_.push_back(makeTarget((w + s - 1) / s, (h + s - 1) / s, s, ref.coverage));
    return reduced_.back();
}

void GLBackend::beginFrame(QSize pixelSize) {
    frameSize_ = pixelSize;
    mesh_.clear();
    surface_.clear();
    commands_.clear();
    quads_.clear();
    polylines_.clear();
    tableIndex_.clear();
    tablePixels_.clear();

    // The outer framebuffer and viewport are recorded so the frame can return to them when it
    // finishes.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outerFbo_);
    glGetIntegerv(GL_VIEWPORT, outerViewport_);
    // Drawing needs 24 bits of depth and 8 of stencil; Qt's widget framebuffers have them
    // when asked for, anything else gets a framebuffer of ours that is copied over.
    GLint depthBits = 0, stencilBits = 0;
    // The default framebuffer names its buffers GL_DEPTH and GL_STENCIL, while framebuffer objects
    // use attachment points.
    const GLenum depthAttachment = outerFbo_ == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    const GLenum stencilAttachment = outerFbo_ == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depthAttachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Sizes are queried only when something is attached; otherwise the bit counts stay 0 and force
    // a framebuffer of our own.
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depthAttachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencilAttachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencilAttachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    // Drains any errors these queries raised, so they are not reported against later calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Our own framebuffer is needed if either depth or stencil falls short.
    ownFrame_ = depthBits < 24 || stencilBits < 8;
    if (ownFrame_) {
        // Our own framebuffer is rebuilt only when the size changes, so steady frames reuse it.
        if (frame_.width != pixelSize.width() || frame_.height != pixelSize.height()) {
            if (frame_.fbo) {
                glDeleteFramebuffers(1, &frame_.fbo);
                glDeleteTextures(1, &frame_.color);
                glDeleteRenderbuffers(1, &frame_.depthStencil);
            }
            frame_ = makeTarget(pixelSize.width(), pixelSize.height(), 1);
            // makeTarget left the new framebuffer bound, so the outer one is bound again as the
            // frame expects.
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outerFbo_));
        }
    } else {
        // When the outer framebuffer is enough, a framebuffer of our own from earlier frames is
        // freed, and frame_ just aliases the outer one.
        if (frame_.fbo && static_cast<GLint>(frame_.fbo) != outerFbo_) {
            glDeleteFramebuffers(1, &frame_.fbo);
            glDeleteTextures(1, &frame_.color);
            glDeleteRenderbuffers(1, &frame_.depthStencil);
        }
        frame_ = {};
        frame_.fbo = static_cast<GLuint>(outerFbo_);
        frame_.width = pixelSize.width();
        frame_.height = pixelSize.height();
    }
    // Every target's depth and stencil are marked stale, to be cleared lazily before their first
    // use this frame.
    frame_.depthPending = true;
    for (Target& t : layers_)
        t.depthPending = true;
    for (Target& t : reduced_)
        t.depthPending = true;
}

// Gradients are matched only by a 64-bit xor-multiply hash of their table colours. A repeated
// gradient returns its earlier row, and one table row's worth of colours is appended for each new
// one.
float GLBackend::tableRow(const DevicePaint& paint) {
    const auto colors = paint.tableColors();
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t c : colors)
        hash = (hash ^ c) * 1099511628211ull;
    if (const auto it = tableIndex_.find(hash); it != tableIndex_.end()) return it->second;
    const int row = static_cast<int>(tableIndex_.size());
    tablePixels_.insert(tablePixels_.end(), colors.begin(), colors.end());
    // v is fixed up to the row's centre once the table's height is known (uploadTable).
    const float v = static_cast<float>(row);
    tableIndex_.emplace(hash, v);
    return v;
}

void GLBackend::uploadTable() {
    // Rows are counted from the pixels, tableWidth per row.
    const int rows = static_cast<int>(tablePixels_.size() / DevicePaint::tableWidth);
    if (rows == 0) return;
    glBindTexture(GL_TEXTURE_2D, tableTexture_);
    // The texture only grows, to at least 16 rows, so small gradient counts do not reallocate it
    // frame after frame. For example, 3 rows give a 16-row texture, and a later frame with 20 rows
    // reallocates it to 20.
    if (rows > tableRows_) {
        tableRows_ = std::max(rows, 16);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, DevicePaint::tableWidth, tableRows_, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    // Only the rows in use this frame are written, from the top; any rows below them keep older
    // contents.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DevicePaint::tableWidth, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                    tablePixels_.data());
}

} // namespace orbo::render::gl
