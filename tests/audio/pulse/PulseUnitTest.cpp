// The capture stream's hand-over to the input callback, without a server: blocks of at
// most 8192 frames, de-interleaved per channel, nothing lost.
#include "audio/pulse/PulseUnit.h"

#include "audio/CaptureState.h"

#include <gtest/gtest.h>

namespace orbo {
namespace {

struct Seen {
    PulseUnit* unit = nullptr;
    std::vector<std::uint32_t> blocks;
    std::vector<float> channel2; // what render gave for the third channel, in order
};

OSStatus record(void* context, RenderActionFlags* flags, const AudioTimeStamp* stamp, std::uint32_t bus,
                std::uint32_t frames, AudioBufferList*) {
    auto* seen = static_cast<Seen*>(context);
    std::vector<float> a(frames), b(frames), c(frames);
    AudioBufferList list;
    list.numberBuffers = 3;
    list.buffers[0] = {1, 4 * frames, a.data()};
    list.buffers[1] = {1, 4 * frames, b.data()};
    list.buffers[2] = {1, 4 * frames, c.data()};
    const OSStatus status = seen->unit->render(flags, stamp, bus, frames, &list);
    if (status != noErr) return status;
    seen->blocks.push_back(frames);
    seen->channel2.insert(seen->channel2.end(), c.begin(), c.end());
    return noErr;
}

TEST(PulseUnitDelivery, LargeReadsAreSplitAndDeinterleaved) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/orbo-test"); // no server is needed or touched
    PulsePlatform platform;
    PulseUnit unit(platform, 1);
    AudioStreamFormat format;
    format.sampleRate = 48000;
    format.channelsPerFrame = 3;
    ASSERT_EQ(unit.setStreamFormat(Scope::Output, 1, format), noErr);
    Seen seen{&unit, {}, {}};
    ASSERT_EQ(unit.setInputCallback(&record, &seen), noErr);

    const std::size_t frames = 20000;
    std::vector<float> interleaved(frames * 3);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t ch = 0; ch < 3; ++ch)
            interleaved[i * 3 + ch] = float(i) + 0.25f * float(ch);
    unit.deliver(interleaved.data(), frames);

    EXPECT_EQ(seen.blocks, (std::vector<std::uint32_t>{8192, 8192, 3616}));
    ASSERT_EQ(seen.channel2.size(), frames);
    for (std::size_t i = 0; i < frames; i += 997)
        EXPECT_EQ(seen.channel2[i], float(i) + 0.5f);

    // Outside a delivery there is no block to render.
    float out[4];
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {1, 16, out};
    EXPECT_NE(unit.render(nullptr, nullptr, 1, 4, &list), noErr);
}

} // namespace
} // namespace orbo
