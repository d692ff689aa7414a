// Running a frame's commands: state changes only where they differ from the last ones.
#include "render/canvas/gl/GLBackend.h"
#include "render/canvas/gl/GLPrograms.h"

#include <QLoggingCategory>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cmath>
#include <ctime>

// The profiling category that run() checks once per frame; with its debug output on, the frame and
// then each command are followed by glFinish and a timing line.
Q_DECLARE_LOGGING_CATEGORY(lcGLProfile)

namespace orbo::render::gl {

namespace {

// Device pixels to clip space for a target of this size and scale (y downwards).
void projection(QOpenGLShaderProgram& p, int width, int height, int scale) {
    // Device x maps to x * 2 / (width * scale) - 1 and device y to 1 - y * 2 / (height * scale);
    // e.g. a 400 pixel wide target at scale 2 spans 800 device pixels, so x = 0 lands on -1 and x
    // = 800 on 1.
    p.setUniformValue("u_scale", 2.0f / static_cast<float>(width * scale),
                      -2.0f / static_cast<float>(height * scale));
    p.setUniformValue("u_offset", -1.0f, 1.0f);
}

// Only used for the profiling log; the "?" is reached only for a value outside the enum.
const char* commandName(Command::Kind kind) {
    switch (kind) {
    case Command::Kind::Bind:
        return "bind";
    case Command::Kind::Clear:
        return "clear";
    case Command::Kind::Draw:
        return "draw";
    case Command::Kind::Blur:
        return "blur";
    case Command::Kind::Composite:
        return "composite";
    }
    return "?";
}

} // namespace

// Each frame moves on to the next of bufferSets buffer sets (with three: 0, 1, 2, 0, ...), so the
// buffers written now are not the ones the previous frame drew from. An invalid backend does
// nothing at all, not even the state hand-back at the end.
void GLBackend::run() {
    if (!valid_) return;
    set_ = (set_ + 1) % bufferSets;
    Buffers& b = buffers_[static_cast<std::size_t>(set_)];
    // Cached so draw() and drawQuads() can rebind this frame's vertex arrays by member.
    meshVao_ = b.meshVao;
    quadVao_ = b.quadVao;
    surfaceVao_ = b.surfaceVao;
    // The element buffer binding is vertex array state, so the array is bound before its index
    // buffer is uploaded; the same holds for the surface below.
    glBindVertexArray(b.meshVao);
    // The mesh is uploaded even when empty; upload() then only binds the buffer.
    upload(GL_ARRAY_BUFFER, b.meshVbo, b.vertexBytes, mesh_.vertices().data(),
           mesh_.vertices().size() * sizeof(GLVertex));
    upload(GL_ELEMENT_ARRAY_BUFFER, b.meshIbo, b.indexBytes, mesh_.indices().data(),
           mesh_.indices().size() * sizeof(std::uint32_t));
    if (surface_.indexCount()) {
        glBindVertexArray(b.surfaceVao);
        upload(GL_ARRAY_BUFFER, b.surfaceVbo, b.surfaceVertexBytes, surface_.vertices().data(),
               surface_.vertices().size() * sizeof(SurfaceVertex));
        upload(GL_ELEMENT_ARRAY_BUFFER, b.surfaceIbo, b.surfaceIndexBytes, surface_.indices().data(),
               surface_.indices().size() * sizeof(std::uint32_t));
    }
    if (!quads_.empty()) {
        glBindVertexArray(b.quadVao);
        upload(GL_ARRAY_BUFFER, b.quadVbo, b.quadBytes, quads_.data(), quads_.size() * sizeof(float));
    }
    uploadTable();

    // Forget every cached state: -1 matches no real blend, stencil or depth key and a null program
    // matches none, so the first command sets each of them afresh.
    program_ = nullptr;
    drawCalls_ = 0;
    blendState_ = stencilState_ = depthState_ = -1;
    colorMask_ = true;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // With bound_ cleared, bind() cannot return early; the default TargetRef is the frame at index
    // 0, so the frame and its viewport are always set up first.
    bound_ = nullptr;
    bind({});
    // With the category "orbo.render.gl.profile" enabled (QT_LOGGING_RULES), every command
    // is waited for and its processor time logged: where a frame's time goes.
    const bool profile = lcGLProfile().isDebugEnabled();
    // Processor time of this process in milliseconds, not wall time; the glFinish before each
    // reading makes the command's GPU work finish first.
    const auto processorMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
    };
    if (profile) {
        glFinish();
        // Twelve floats per quad: six vertices of two floats each.
        qCDebug(lcGLProfile,
                "frame: %zu commands, %zu triangles, %zu vertices, %zu surface triangles, %zu quads",
                commands_.size(), mesh_.indexCount() / 3, mesh_.vertexCount(), surface_.indexCount() / 3,
                quads_.size() / 12);
    }
    double before = profile ? processorMs() : 0;
    for (const Command& c : commands_) {
        switch (c.kind) {
        case Command::Kind::Bind:
            bind(c.target);
            break;
        case Command::Kind::Clear:
            clear(c);
            break;
        case Command::Kind::Draw:
            // A draw with no indices is skipped whole, with no state change either.
            if (c.draw.count) draw(c.draw);
            break;
        case Command::Kind::Blur:
            blur(c);
            break;
        case Command::Kind::Composite:
            composite(c);
            break;
        }
        if (profile) {
            glFinish();
            const double now = processorMs();
            // Commands other than Draw leave draw.count at 0 and those other than Blur and
            // Composite leave quadCount at 0, so those fields log as zero.
            qCDebug(lcGLProfile, "%s: %u triangles, %u quads, %.3f ms", commandName(c.kind), c.draw.count / 3,
                    c.quadCount, now - before);
            before = now;
        }
    }

    // Hand the frame back as it was bound, with the state Qt's painters assume.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Premultiplied source over, the usual state for the outer painters.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // When the canvas drew into its own frame, it is copied pixel for pixel into the outer
    // framebuffer before that is rebound.
    if (ownFrame_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(outerFbo_));
        glBlitFramebuffer(0, 0, frame_.width, frame_.height, 0, 0, frame_.width, frame_.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outerFbo_));
    glViewport(outerViewport_[0], outerViewport_[1], outerViewport_[2], outerViewport_[3]);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    program_ = nullptr;
}

// The buffer grows only when the data no longer fits, to one and a half times the need, and never
// shrinks; e.g. 1000 bytes against a capacity of 800 allocate 1500, so a later frame of 1200
// reuses it. capacity is the size kept per buffer set, updated through the reference.
void GLBackend::upload(GLenum target, GLuint buffer, std::size_t& capacity, const void* data,
                       std::size_t bytes) {
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        capacity = bytes + bytes / 2; // room to grow without reallocating every frame
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Binding the target already bound does nothing; a real switch forgets the program so the next
// draw re-sets its projection for the new size.
void GLBackend::bind(const TargetRef& ref) {
    Target& t = target(ref);
    if (bound_ == &t) return;
    bound_ = &t;
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.width, t.height);
    program_ = nullptr; // projection uniforms depend on the target
}

// The whole depth and stencil of the bound target, once per full clear: depth to 0 so the
// GL_GREATER test in draw() passes for any stamp above zero. The scissor is turned off so nothing
// is missed, and the stencil and depth caches are reset because the masks were changed here.
void GLBackend::clearDepthIfPending() {
    Target& t = *bound_;
    if (!t.depthPending) return;
    // Stamped strokes count upwards from zero through the whole frame.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(0);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    t.depthPending = false;
    stencilState_ = -1;
    depthState_ = -1;
}

// A rectangle with no area, including the all-zero default, means the whole target.
void GLBackend::clear(const Command& c) {
    Target& t = *bound_;
    const bool all = !(c.rect[2] > c.rect[0] && c.rect[3] > c.rect[1]);
    // Depth and stencil of the whole target are cleared when a draw first needs them (most
    // frames never do); a part of them only while they are in use.
    if (all) t.depthPending = true;
    // Depth and stencil are cleared here only for a part of the target and only if no whole clear
    // is pending; a pending one clears them anyway before use. So a whole clear without colour
    // does nothing now.
    const bool depth = !all && !t.depthPending;
    if (!c.clearColor && !depth) return;
    if (!all) {
        // Device rectangle to this target's pixels, rows counted from the bottom.
        const int x0 = std::max(0, static_cast<int>(std::floor(c.rect[0] / t.scale)));
        const int x1 = std::min(t.width, static_cast<int>(std::ceil(c.rect[2] / t.scale)));
        const int y0 = std::max(0, static_cast<int>(std::floor(c.rect[1] / t.scale)));
        const int y1 = std::min(t.height, static_cast<int>(std::ceil(c.rect[3] / t.scale)));
        // Nothing left once clamped to the target.
        if (x1 <= x0 || y1 <= y0) return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, t.height - y1, x1 - x0, y1 - y0);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    colorMask_ = true;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The clear colour comes from tint.
    glClearColor(c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
    glClearDepthf(0);
    glClearStencil(0);
    glClear((c.clearColor ? GL_COLOR_BUFFER_BIT : 0) |
            (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    glDisable(GL_SCISSOR_TEST);
    // Clearing changed the stencil and depth masks, so the cached states no longer hold.
    stencilState_ = -1;
    depthState_ = -1;
}

// The first matching case wins: surface, then stack, then outline, then table and stamp. stackMode
// 11 is 1 | 2 | 8 (fill, lines, and the lines add), the only mode drawn with the dual program.
QOpenGLShaderProgram* GLBackend::paintProgram(const DrawCommand& d) {
    Programs& p = *programs_;
    if (d.surface) return d.overlaps ? &p.surface : &p.surfacePlain;
    if (d.stack) return d.stackMode == 11 ? &p.stackDual : &p.stack;
    if (d.outline > 0) return &p.paintOutline;
    const bool stamp = d.depth != Depth::Off;
    if (d.table) return stamp ? &p.paintTableStamp : &p.paintTable;
    return stamp ? &p.paintStamp : &p.paint;
}

void GLBackend::applyBlend(BlendMode mode) {
    // Only PlusLighter has its own state; every other blend mode is drawn as source over. State 2
    // is the dual blend.
    const int state = mode == BlendMode::PlusLighter ? 1 : 0;
    if (blendState_ == state) return;
    blendState_ = state;
    // Premultiplied colour: normal is source over, plus-lighter adds (and saturates).
    glBlendFunc(GL_ONE, state ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

void GLBackend::applyDualBlend() {
    // Result is source plus destination times the fragment's second output, per channel.
    if (blendState_ == 2) return;
    blendState_ = 2;
    // The destination keeps the factor the fragment hands over as its second colour.
    glBlendFuncSeparate(GL_ONE, GL_SRC1_COLOR, GL_ONE, GL_SRC1_ALPHA);
}

void GLBackend::applyStencil(Stencil s, bool clip) {
    // Each stencil mode and clip pair has its own key; e.g. CoverNonZero (5) with the clip gives
    // 11.
    const int state = static_cast<int>(s) * 2 + (clip ? 1 : 0);
    if (stencilState_ == state) return;
    stencilState_ = state;
    if (s == Stencil::Off && !clip) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // Bits: 0x80 the clip, 0x40 "fringe drawn here", 0x3F the winding count (0x01 parity).
    const auto set = [&](GLenum func, GLint ref, GLuint mask, GLenum fail, GLenum pass, GLuint write) {
        glStencilFunc(func, ref, mask);
        glStencilOp(fail, fail, pass);
        glStencilMask(write);
    };
    switch (s) {
    // Off with the clip acts as Clip: it passes only where 0x80 is set and writes nothing.
    case Stencil::Off:
    case Stencil::Clip:
        set(GL_EQUAL, 0x80, 0x80, GL_KEEP, GL_KEEP, 0);
        break;
    // Front faces add one and back faces take one, wrapping within the low six bits, so the count
    // is the winding modulo 64. The test always passes: the clip is not read while counting.
    case Stencil::FanNonZero:
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        glStencilMask(0x3F);
        break;
    // Each covering triangle flips bit 0, leaving the parity.
    case Stencil::FanEvenOdd:
        set(GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_INVERT, 0x01);
        break;
    // Passes only where the count and the fringe bit are zero (with the clip, where 0x80 is also
    // set and nothing else); it then sets 0x40, so a second fringe quad over the same pixel fails.
    case Stencil::FringeOutside:
        set(GL_EQUAL, clip ? 0x80 : 0, clip ? 0xFF : 0x7F, GL_KEEP, GL_INVERT, 0x40);
        break;
    // GL_LESS passes when 0x80 < stencil & 0xBF, i.e. when the clip bit is set and the count is
    // not zero; e.g. 0x83 passes. Pass or fail, the low seven bits are zeroed, clearing count and
    // fringe mark and keeping the clip.
    case Stencil::CoverNonZero:
        if (clip)
            set(GL_LESS, 0x80, 0xBF, GL_ZERO, GL_ZERO, 0x7F);
        else
            set(GL_NOTEQUAL, 0, 0x3F, GL_ZERO, GL_ZERO, 0x7F);
        break;
    case Stencil::CoverEvenOdd:
        if (clip)
            set(GL_LESS, 0x80, 0x81, GL_ZERO, GL_ZERO, 0x7F);
        else
            set(GL_NOTEQUAL, 0, 0x01, GL_ZERO, GL_ZERO, 0x7F);
        break;
    // Flips the clip bit where the count is not zero, setting it where it was clear.
    case Stencil::ClipFirst:
        set(GL_NOTEQUAL, 0, 0x3F, GL_KEEP, GL_INVERT, 0x80);
        break;
    case Stencil::ClipEvenFirst:
        set(GL_NOTEQUAL, 0, 0x01, GL_KEEP, GL_INVERT, 0x80);
        break;
    // Clears only the clip bit, only where the count is zero.
    case Stencil::ClipOutsideOff:
        set(GL_EQUAL, 0, 0x3F, GL_KEEP, GL_ZERO, 0x80);
        break;
    case Stencil::ClipEvenOutside:
        set(GL_EQUAL, 0, 0x01, GL_KEEP, GL_ZERO, 0x80);
        break;
    // Always passes and zeroes the low seven bits, leaving only the clip.
    case Stencil::ClipCountOff:
        set(GL_ALWAYS, 0, 0xFF, GL_ZERO, GL_ZERO, 0x7F);
        break;
    }
}

// Uniforms tied to the target, the table and the vertex array are set only when the program
// changes; bind(), blur() and composite() all change program_, so a draw after any of them comes
// through here again and rebinds its vertex array.
void GLBackend::draw(const DrawCommand& d) {
    QOpenGLShaderProgram* program = paintProgram(d);
    if (program_ != program) {
        program->bind();
        program_ = program;
        const Target& t = *bound_;
        projection(*program, t.width, t.height, t.scale);
        if (!d.stack && !d.surface) {
            program->setUniformValue("u_aaScale", 1.0f / static_cast<float>(t.scale));
            // Zero at scale 1; at scale 2 one fringe.
            program->setUniformValue("u_extra", static_cast<float>(fringe * (t.scale - 1)));
            program->setUniformValue("u_coverageOnly", t.coverage ? 1.0f : 0.0f);
        }
        if (d.table) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tableTexture_);
            program->setUniformValue("u_lut", 0);
            program->setUniformValue("u_tableRows", static_cast<float>(std::max(tableRows_, 1)));
        }
        glBindVertexArray(d.surface ? surfaceVao_ : meshVao_);
    }
    // Only draws that read or write stencil or depth trigger the deferred clear.
    if (d.stencil != Stencil::Off || d.clip || d.depth != Depth::Off) clearDepthIfPending();
    // Recording a stamp writes depth alone.
    const bool colorWrite = d.colorWrite && d.depth != Depth::StampRecord;
    if (colorMask_ != colorWrite) {
        const GLboolean on = colorWrite ? GL_TRUE : GL_FALSE;
        glColorMask(on, on, on, on);
        colorMask_ = colorWrite;
    }
    if (d.stack && d.stackMode == 11)
        applyDualBlend();
    else
        applyBlend(d.blend);
    applyStencil(d.stencil, d.clip);
    const int depth = static_cast<int>(d.depth);
    if (depthState_ != depth) {
        depthState_ = depth;
        if (d.depth == Depth::Off) {
            glDisable(GL_DEPTH_TEST);
        } else {
            // Stamps compare greater against a depth cleared to 0.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_GREATER);
            glDepthMask(GL_TRUE);
        }
    }
    // These differ from draw to draw, so they are set on every call.
    if (d.outline > 0 || d.surface) program->setUniformValue("u_outline", d.outline);
    if (d.stack) {
        program->setUniformValue("u_fill", d.stackFill[0], d.stackFill[1], d.stackFill[2], d.stackFill[3]);
        program->setUniformValue("u_lines", d.stackLines[0], d.stackLines[1], d.stackLines[2],
                                 d.stackLines[3]);
        program->setUniformValue("u_mode", d.stackMode);
    }
    if (d.depth != Depth::Off) {
        program->setUniformValue("u_depthBase", d.depthBase);
        program->setUniformValue("u_stampCover", d.depth == Depth::StampPaint ? 1.0f : 0.0f);
    }
    ++drawCalls_;
    // The offset is in bytes: first index 300 starts at byte 1200.
    glDrawElements(
        GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(d.first) * sizeof(std::uint32_t)));
}

void GLBackend::drawQuads(std::uint32_t first, std::uint32_t count) {
    glBindVertexArray(quadVao_);
    ++drawCalls_;
    // Six vertices per quad: first 2 with count 3 draws vertices 12 to 29.
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first * 6), static_cast<GLsizei>(count * 6));
}

// Reads the source's colour into the bound target along one axis. Binding its own program leaves
// program_ pointing at it, so the next draw re-sets its uniforms.
void GLBackend::blur(const Command& c) {
    const Target& source = target(c.target);
    const Target& t = *bound_;
    QOpenGLShaderProgram& p = programs_->blur;
    p.bind();
    program_ = &p;
    projection(p, t.width, t.height, t.scale);
    // Device pixels to the source's texture coordinates (rows from the bottom).
    const float sw = static_cast<float>(source.width * source.scale);
    const float sh = static_cast<float>(source.height * source.scale);
    // Device pixel (x, y) reads the source at (x / sw, 1 - y / sh): the rows are flipped.
    p.setUniformValue("u_uvScale", 1.0f / sw, -1.0f / sh);
    p.setUniformValue("u_uvOffset", 0.0f, 1.0f);
    p.setUniformValue("u_source", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.color);
    if (c.vertical)
        p.setUniformValue("u_step", 0.0f, 1.0f / static_cast<float>(source.height));
    else
        p.setUniformValue("u_step", 1.0f / static_cast<float>(source.width), 0.0f);
    // Gaussian weights in texels out to three sigma, folded into pairs read between
    // texels; sigma is 3 texels or less (the copy is reduced so), so four pairs reach far
    // enough.
    const double sigma = std::clamp(static_cast<double>(c.sigma), 0.3, 3.0);
    const int reach = std::min(8, static_cast<int>(std::ceil(3 * sigma)));
    // Nine entries: the centre and up to eight texels on one side, enough for the last pair's
    // texels 7 and 8.
    std::array<double, 9> w{};
    double total = 0;
    for (int i = 0; i <= reach; ++i) {
        w[static_cast<std::size_t>(i)] = std::exp(-0.5 * i * i / (sigma * sigma));
        total += i == 0 ? w[0] : 2 * w[static_cast<std::size_t>(i)];
    }
    GLfloat offsets[4] = {1, 3, 5, 7}, weights[4] = {};
    for (int pair = 0; pair < 4; ++pair) {
        const auto i = static_cast<std::size_t>(2 * pair + 1);
        const double a = w[i], b = w[i + 1];
        // A pair past the reach keeps weight 0 and its default offset.
        if (a + b <= 0) continue;
        offsets[pair] =
            static_cast<GLfloat>((static_cast<double>(i) * a + static_cast<double>(i + 1) * b) / (a + b));
        weights[pair] = static_cast<GLfloat>((a + b) / total);
    }
    p.setUniformValue("u_centre", static_cast<GLfloat>(w[0] / total));
    p.setUniformValue("u_offsets", offsets[0], offsets[1], offsets[2], offsets[3]);
    p.setUniformValue("u_weights", weights[0], weights[1], weights[2], weights[3]);
    if (colorMask_ != true) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        colorMask_ = true;
    }
    // The blur replaces the destination; blending comes back on after, with its function
    // unchanged, so blendState_ stays right.
    glDisable(GL_BLEND);
    applyStencil(Stencil::Off, false);
    if (depthState_ != 0) {
        glDisable(GL_DEPTH_TEST);
        depthState_ = 0;
    }
    drawQuads(c.firstQuad, c.quadCount);
    glEnable(GL_BLEND);
}

// Draws the source stretched over the quads with the glow or copy program and the given tint.
void GLBackend::composite(const Command& c) {
    const Target& source = target(c.target);
    const Target& t = *bound_;
    QOpenGLShaderProgram& p = c.glow ? programs_->compositeGlow : programs_->compositeCopy;
    p.bind();
    program_ = &p;
    projection(p, t.width, t.height, t.scale);
    const float sw = static_cast<float>(source.width * source.scale);
    const float sh = static_cast<float>(source.height * source.scale);
    p.setUniformValue("u_uvScale", 1.0f / sw, -1.0f / sh);
    p.setUniformValue("u_uvOffset", 0.0f, 1.0f);
    p.setUniformValue("u_source", 0);
    p.setUniformValue("u_tint", c.tint[0], c.tint[1], c.tint[2], c.tint[3]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.color);
    if (colorMask_ != true) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        colorMask_ = true;
    }
    applyBlend(c.blend);
    // The clip bits are read only after any pending whole clear has run.
    if (c.clip) clearDepthIfPending();
    applyStencil(Stencil::Off, c.clip);
    if (depthState_ != 0) {
        glDisable(GL_DEPTH_TEST);
        depthState_ = 0;
    }
    drawQuads(c.firstQuad, c.quadCount);
}

} // namespace orbo::render::gl
