// Where the OpenGL driver's time goes in a frame of the ribbon's 3D tube: per part of the
// picture (the backdrop, the surface's plain patches, the patches only the stencil can fill,
// the patches' outlines, the strands, the hoops, the glow), the triangles, the draws and the
// processor time the frame loses when that part is left out; and the frame's read-back.
//
//   orbo-tube-cost [--size WxH] [--frames N] [--rounds R] [--spin] [--solid S]
//
// Method: the same frames of music are drawn through a canvas that forwards to the OpenGL
// canvas only the operations of the parts asked for. Each frame is built, run and waited for
// (glFinish); the processor time is the whole process's, so llvmpipe's threads are in it.
// Two figures per part: "alone", the frame with only that part minus the frame with nothing
// (for the outlines: the surface with them minus the surface without), and "left out", the
// whole frame minus the frame without it. Where they differ, the part changes what the others
// cost: the stencil patches make the driver clear and test the stencil, and split the plain
// quads into levels (more draws); leaving the clear out makes every tile load the old frame.
// Triangles and draws are the part's alone. The configurations take turns frame by frame, for
// R rounds, and each figure is the median of its rounds, which keeps a loaded machine's drift
// out of the differences; on a loaded machine differences of a few milliseconds are noise. Needs DISPLAY (run
// under Xvfb, as bench/live-view.sh does).
#include "audio/sim/MusicSignal.h"
#include "audio/spectrum/SpectrumMath.h"
#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/StylePicture.h"
#include "render/Theme.h"
#include "render/canvas/GLCanvas.h"
#include "render/canvas/RecordingCanvas.h"
#include "render/canvas/gl/GLPatches.h"
#include "tools/CpuTime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace orbo;
using namespace orbo::render;

namespace {

enum Part { Backdrop, PlainPatches, StencilPatches, Outlines, Strands, Hoops, Glow, partCount };
const char* const partNames[partCount] = {"backdrop (clear, fills)",
                                          "surface: plain patch quads",
                                          "surface: stencil patches",
                                          "surface: patch outlines",
                                          "strands",
                                          "hoops",
                                          "glow (filtered draws)"};

double processorMs() {
    return 1e3 * tool::processSeconds();
}

// Forwards to the OpenGL canvas, leaving out the operations of one part of the picture.
class PartCanvas : public Canvas {
public:
    // `drawn`: a bit per part.
    PartCanvas(GLCanvas& target, unsigned drawn) : target_(target), drawn_(drawn) {}

    void clear(const Color& color) {
        if (has(Backdrop)) target_.clear(color);
    }
    void fill(const Path& path, const Shading& shading, FillRule rule) override {
        if (has(partOfPlainDraw())) target_.fill(path, shading, rule);
    }
    void stroke(const Path& path, const Shading& shading, const StrokeStyle& style) override {
        if (has(partOfPlainDraw())) target_.stroke(path, shading, style);
    }
    using Canvas::stroke;
    void fillPatches(const PatchMesh& mesh) override {
        PatchMesh kept = mesh;
        if (!has(Outlines)) kept.outlineWidth = 0;
        patches_.clear();
        for (const PatchMesh::Patch& p : mesh.patches) {
            const bool stencil = needsStencil(mesh, p);
            ++(stencil ? stencilPatches : plainPatches);
            if (has(stencil ? StencilPatches : PlainPatches)) patches_.push_back(p);
        }
        kept.patches = patches_;
        if (!patches_.empty()) target_.fillPatches(kept);
    }
    void strokeLines(const LineBatch& batch) override {
        // The tube strokes its strands first, then its hoops.
        const int part = lineBatches_++ == 0 ? Strands : Hoops;
        if (has(part)) target_.strokeLines(batch);
    }
    void setOpacity(double opacity) override { target_.setOpacity(opacity); }
    void setBlendMode(BlendMode mode) override { target_.setBlendMode(mode); }
    void translate(double x, double y) override { target_.translate(x, y); }
    void scale(double x, double y) override { target_.scale(x, y); }
    void clip(const Path& path, FillRule rule) override { target_.clip(path, rule); }
    void addFilter(const Filter& filter) override { target_.addFilter(filter); }
    void beginLayer() override { target_.beginLayer(); }
    void endLayer() override { target_.endLayer(); }
    void save() override { target_.save(); }
    void restore() override { target_.restore(); }
    const CanvasState& state() const override { return target_.state(); }

    // The surface's patches seen, by how the filler takes them (drawn or not).
    int plainPatches = 0, stencilPatches = 0;

private:
    bool has(int part) const { return (drawn_ >> part) & 1u; }
    int partOfPlainDraw() const { return state().filters.empty() ? Backdrop : Glow; }

    // Whether the surface's filler hands this patch to the stencil (a quad that is not convex).
    bool needsStencil(const PatchMesh& mesh, const PatchMesh::Patch& p) {
        const Affine& m = state().transform;
        polygon_.clear();
        const auto at = [&](std::uint32_t row, std::uint32_t column) {
            return m.map(mesh.points[static_cast<std::size_t>(row) * mesh.columns + column]);
        };
        for (std::uint32_t j = p.first; j <= p.last; ++j)
            polygon_.push_back(at(p.rowA, j));
        for (std::uint32_t j = p.last + 1; j-- > p.first;)
            polygon_.push_back(at(p.rowB, j));
        scratch_.clear();
        return fill_.fill(polygon_, {0, 0, 0, 1}, 0, gl::PatchFill::Cull::None, scratch_) ==
               gl::PatchFill::Result::Unsupported;
    }

    GLCanvas& target_;
    unsigned drawn_;
    int lineBatches_ = 0;
    std::vector<PatchMesh::Patch> patches_;
    std::vector<Point> polygon_;
    gl::PatchFill fill_;
    gl::SurfaceMesh scratch_;
};

struct Options {
    QSize size{1920, 1080};
    int frames = 20;
    int rounds = 3;
    bool spin = false;
    double solid = 0.5;
};

bool parse(const QStringList& args, Options& o) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue) {
            const QStringList wh = args[++i].split('x');
            if (wh.size() != 2) return false;
            o.size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (a == "--frames" && hasValue) {
            o.frames = args[++i].toInt();
        } else if (a == "--rounds" && hasValue) {
            o.rounds = args[++i].toInt();
        } else if (a == "--solid" && hasValue) {
            o.solid = args[++i].toDouble();
        } else if (a == "--spin") {
            o.spin = true;
        } else {
            return false;
        }
    }
    return o.size.width() > 0 && o.size.height() > 0 && o.frames > 0 && o.rounds > 0;
}

// Spectra of a music-like signal, one per frame at 60 frames a second.
std::vector<std::vector<double>> musicSpectra(int count) {
    constexpr double rate = 48000;
    constexpr std::size_t block = 4096;
    MusicSignal music(rate);
    std::vector<float> window = music.take(block);
    std::vector<std::vector<double>> spectra;
    for (int f = 0; f < count; ++f) {
        const std::vector<float> fresh = music.take(static_cast<std::size_t>(rate / 60));
        window.erase(window.begin(), window.begin() + static_cast<long>(fresh.size()));
        window.insert(window.end(), fresh.begin(), fresh.end());
        spectra.push_back(SpectrumMath::compute(window, rate));
    }
    return spectra;
}

struct Figures {
    double ms = 0;        // processor time per frame, built, run and waited for
    double buildMs = 0;   // of which building the commands (our canvas code)
    double readMs = 0;    // processor time per read-back
    double triangles = 0; // per frame
    double draws = 0;
    double plainPatches = 0, stencilPatches = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    preferOneDriverThread();
    QGuiApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), o)) {
        std::fprintf(stderr,
                     "usage: orbo-tube-cost [--size WxH] [--frames N] [--rounds R] [--spin] [--solid S]\n");
        return 2;
    }
    GLOffscreen gl;
    if (!gl.isValid() || !gl.bind(o.size)) {
        std::fprintf(stderr, "no OpenGL context: %s\n", qPrintable(gl.error()));
        return 1;
    }
    GLFrameRenderer renderer;
    QString why;
    if (!renderer.initialize(&why)) {
        std::fprintf(stderr, "no OpenGL canvas: %s\n", qPrintable(why));
        return 1;
    }
    renderer.warmUp();

    PictureSettings settings;
    settings.style = KnobWaveStyle::ribbon;
    settings.ribbon.tube3D = true;
    settings.ribbon.spinOn = o.spin;
    settings.ribbon.solid = o.solid;
    constexpr int warmUp = 40;
    const std::vector<std::vector<double>> spectra = musicSpectra(warmUp + o.frames);
    const auto sources = [&](int f) {
        const auto& s = spectra[static_cast<std::size_t>(f)];
        return PictureSources{[] { return 0.7; }, [&s] { return std::optional(s); },
                              [] { return std::optional<std::vector<float>>(); }};
    };
    const Size size{static_cast<double>(o.size.width()), static_cast<double>(o.size.height())};
    PictureState warm;
    double t0 = 700000000.0;
    for (int f = 0; f < warmUp; ++f, t0 += 1.0 / 60) {
        RecordingCanvas discard;
        drawStylePicture(discard, size, t0, sources(f), settings, warm);
    }

    // Which parts each configuration draws: everything, nothing, each part alone (the outlines
    // with the surface), each part left out, and the surface without its outlines.
    constexpr unsigned all = (1u << partCount) - 1, surface = 1u << PlainPatches | 1u << StencilPatches;
    std::vector<unsigned> configs = {all, 0, surface};
    for (int k = 0; k < partCount; ++k) {
        configs.push_back(k == Outlines ? surface | 1u << Outlines : 1u << k);
        configs.push_back(all & ~(1u << k));
    }
    const auto alone = [](int k) { return 3 + 2 * static_cast<std::size_t>(k); };
    gl::GLBackend& backend = renderer.backend();
    // Frame by frame, every configuration in turn: a loaded machine's drift then falls on
    // all of them alike.
    std::vector<std::vector<Figures>> rounds(configs.size());
    for (int round = 0; round < o.rounds; ++round) {
        std::vector<PictureState> states(configs.size(), warm);
        std::vector<Figures> sums(configs.size());
        double t = t0;
        for (int f = warmUp; f < warmUp + o.frames; ++f, t += 1.0 / 60) {
            // The first frame drawn in each turn costs more, whatever it draws (measured: the
            // same configuration twice in a turn, first and last, differs by 15-20 ms), so a
            // frame of the whole picture leads each turn uncounted.
            for (std::size_t config = 0, lead = 1; config < configs.size(); config += 1 - lead, lead = 0) {
                Figures scratch;
                Figures& sum = lead ? scratch : sums[config];
                gl.bind(o.size);
                const double start = processorMs();
                {
                    GLCanvas canvas(backend, o.size, 1.0);
                    PartCanvas parts(canvas, configs[config]);
                    parts.clear(Theme::bg);
                    PictureState leadState = states[config];
                    drawStylePicture(parts, size, t, sources(f), settings, lead ? leadState : states[config]);
                    sum.buildMs += processorMs() - start;
                    canvas.finish();
                    sum.triangles +=
                        static_cast<double>(backend.mesh().indexCount() + backend.surface().indexCount()) /
                            3 +
                        static_cast<double>(backend.quads().size()) / 12 * 2;
                    sum.draws += backend.drawCalls();
                    sum.plainPatches += parts.plainPatches;
                    sum.stencilPatches += parts.stencilPatches;
                }
                gl.finish();
                const double drawn = processorMs();
                const QImage frame = gl.readBack();
                sum.readMs += processorMs() - drawn;
                sum.ms += drawn - start;
            }
        }
        const double n = o.frames;
        for (std::size_t config = 0; config < configs.size(); ++config) {
            const Figures& sum = sums[config];
            rounds[config].push_back({sum.ms / n, sum.buildMs / n, sum.readMs / n, sum.triangles / n,
                                      sum.draws / n, sum.plainPatches / n, sum.stencilPatches / n});
        }
    }
    std::vector<Figures> figures;
    for (const std::vector<Figures>& r : rounds) {
        const auto pick = [&](double Figures::*field) {
            std::vector<double> v;
            for (const Figures& f : r)
                v.push_back(f.*field);
            return median(v);
        };
        figures.push_back({pick(&Figures::ms), pick(&Figures::buildMs), pick(&Figures::readMs),
                           pick(&Figures::triangles), pick(&Figures::draws), pick(&Figures::plainPatches),
                           pick(&Figures::stencilPatches)});
    }
    const Figures &whole = figures[0], &nothing = figures[1], &surfaceOnly = figures[2];
    std::printf("tube%s at %dx%d, solid %.2f, %d frames x %d rounds (%s)\n", o.spin ? " + spin" : "",
                o.size.width(), o.size.height(), o.solid, o.frames, o.rounds, qPrintable(gl.description()));
    // Processor time per frame: "alone" and "left out" as above, and of the alone figure
    // what our canvas code takes to build the commands (the rest runs them: llvmpipe).
    std::printf("%-28s %9s %7s %9s %9s %9s\n", "part", "triangles", "draws", "alone ms", "build ms",
                "left out");
    for (int k = 0; k < partCount; ++k) {
        const Figures& with = figures[alone(k)];
        const Figures& base = k == Outlines ? surfaceOnly : nothing;
        const Figures& without = figures[alone(k) + 1];
        std::printf("%-28s %9.0f %7.1f %9.2f %9.2f %9.2f\n", partNames[k], with.triangles - base.triangles,
                    with.draws - base.draws, with.ms - base.ms, with.buildMs - base.buildMs,
                    whole.ms - without.ms);
    }
    std::printf("%-28s %9.0f %7.1f %9.2f %9.2f\n", "nothing drawn (geometry made)", nothing.triangles,
                nothing.draws, nothing.ms, nothing.buildMs);
    std::printf("%-28s %9s %7s %9.2f\n", "read-back (glReadPixels)", "", "", whole.readMs);
    std::printf("patches per frame: %.1f by the surface's pieces, %.1f by the stencil\n", whole.plainPatches,
                whole.stencilPatches);
    std::printf("%-28s %9.0f %7.1f %9.2f %9.2f\n", "whole frame, read-back in", whole.triangles, whole.draws,
                whole.ms + whole.readMs, whole.buildMs);
    return 0;
}
