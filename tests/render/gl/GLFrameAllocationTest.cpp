// The OpenGL canvas keeps its working buffers between frames: once a frame like it has sized
// them, a frame of the tube or the spin allocates on the heap no more than the picture's own
// code does when it draws on a canvas that does nothing. (The flat ribbon's gradients still
// copy their stops into each paint.)
#include "GLTestSupport.h"
#include "render/StylePicture.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"
#include "tests/support/CountingAllocator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orbo;
using namespace orbo::render;
using namespace orbo::render::test;

namespace {

using orbo::test::countAllocations;

// Keeps the state the picture reads back and draws nothing.
class NothingCanvas : public Canvas {
public:
    void fill(const Path&, const Shading&, FillRule) override {}
    void stroke(const Path&, const Shading&, const StrokeStyle&) override {}
    void fillPatches(const PatchMesh&) override {}
    void strokeLines(const LineBatch&) override {}
    void setOpacity(double opacity) override { state_.setOpacity(opacity); }
    void setBlendMode(BlendMode mode) override { state_.blend = mode; }
    void translate(double x, double y) override { state_.translate(x, y); }
    void scale(double x, double y) override { state_.scale(x, y); }
    void clip(const Path&, FillRule) override { ++state_.clipCount; }
    void addFilter(const Filter& filter) override { state_.filters.push_back(filter); }
    void beginLayer() override {}
    void endLayer() override {}
    void save() override { saved_.push_back(state_); }
    void restore() override {
        if (saved_.empty()) return;
        state_ = saved_.back();
        saved_.pop_back();
    }
    const CanvasState& state() const override { return state_; }

private:
    CanvasState state_;
    std::vector<CanvasState> saved_;
};

struct Variant {
    const char* name;
    std::vector<std::pair<const char*, QVariant>> settings;
};

TEST(GLFrameAllocations, ASteadyFrameAllocatesNoMoreThanThePictureItself) {
    GLOffscreen* gl = sharedContext();
    GLFrameRenderer* renderer = sharedRenderer();
    ASSERT_TRUE(gl && renderer);
    const Variant variants[] = {
        {"tube", {{keys::ribbonWindowTube, true}}},
        {"sheer tube", {{keys::ribbonWindowTube, true}, {keys::ribbonWindowSolid, 0.3}}},
        {"spin", {{keys::ribbonWindowSpinOn, true}}},
        {"tube and spin", {{keys::ribbonWindowTube, true}, {keys::ribbonWindowSpinOn, true}}},
    };
    constexpr QSize frameSize(1100, 620);
    constexpr int warmUp = 30, measured = 5;
    const MusicFrames& music = musicFrames(warmUp + measured);
    for (const Variant& v : variants) {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("settings.conf"));
        store.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
        for (const auto& [key, value] : v.settings)
            store.setValue(key, value);
        const PictureSettings picture = storedPictureSettings(store);
        ASSERT_TRUE(gl->bind(frameSize));
        PictureState state;
        double t = 700000000.0;
        long worst = 0;
        for (int f = 0; f < warmUp + measured; ++f, t += 1.0 / 60) {
            const auto i = static_cast<std::size_t>(f);
            const PictureSources sources{[&, i] { return music.levels[i]; },
                                         [&, i] { return std::optional(music.spectra[i]); },
                                         [&, i] { return std::optional(music.samples[i]); }};
            PictureState nothingState = state;
            NothingCanvas nothing;
            const long own = countAllocations([&] {
                drawStylePicture(nothing, {double(frameSize.width()), double(frameSize.height())}, t, sources,
                                 picture, nothingState);
            });
            // Each frame drawn twice from the same state: the first sizes the buffers for
            // it, the second is a steady frame.
            PictureState sizing = state;
            composeFrameGL(*renderer, frameSize, 1.0, t, sources, picture, sizing);
            const long drawn = countAllocations(
                [&] { composeFrameGL(*renderer, frameSize, 1.0, t, sources, picture, state); });
            if (f >= warmUp) worst = std::max(worst, drawn - own);
        }
        EXPECT_LE(worst, 0) << v.name << ": the canvas allocated " << worst << " times in a frame";
    }
}

} // namespace
