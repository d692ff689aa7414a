// Measures the latency the loopback adds between what the "Orbo Stereo" sink renders and
// what its source hands out. It records the sink's monitor and the loopback source at the
// same time with the same small fragments, dates every frame by the moment its block
// reached the probe (less the frames after it in the block), finds each click in both
// recordings and prints the differences: both paths share the server's delivery to a
// recording client, so what remains is the loopback's own delay. Used by
// tests/e2e/driver/measure.sh, not a test.
//
//   orbo-loopback-latency-probe SECONDS CLICKS
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr size_t kBlockFrames = 96; // 2 ms
constexpr float kClickThreshold = 0.5f;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Capture times of click onsets on one source, until `clicks` are found or `seconds` pass.
// (A sink's monitor stops when nothing plays, so a read may block until the next click.)
std::vector<double> recordClicks(const char* device, double seconds, size_t clicks, bool& ok) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(kBlockFrames * 8);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orbo-latency-probe", PA_STREAM_RECORD, device, "probe", &spec,
                                      nullptr, &attr, &error);
    std::vector<double> onsets;
    if (!stream) {
        std::fprintf(stderr, "cannot record %s: %s\n", device, pa_strerror(error));
        ok = false;
        return onsets;
    }
    std::vector<float> block(kBlockFrames * 2);
    bool inClick = false;
    const double end = now() + seconds;
    while (onsets.size() < clicks && now() < end) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) break;
        const double readAt = now();
        for (size_t i = 0; i < kBlockFrames; ++i) {
            const bool loud = std::fabs(block[2 * i]) > kClickThreshold;
            if (loud && !inClick) onsets.push_back(readAt - double(kBlockFrames - 1 - i) / kRate);
            inClick = loud;
        }
    }
    pa_simple_free(stream);
    return onsets;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS CLICKS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const size_t clicks = size_t(std::atoi(argv[2]));
    bool monitorOk = true, loopbackOk = true;
    std::vector<double> rendered, delivered;
    std::thread monitor([&] { rendered = recordClicks("orbo_stereo.monitor", seconds, clicks, monitorOk); });
    std::thread loopback([&] { delivered = recordClicks("orbo_stereo_input", seconds, clicks, loopbackOk); });
    monitor.join();
    loopback.join();
    if (!monitorOk || !loopbackOk) return 1;
    if (rendered.size() != clicks || delivered.size() != clicks) {
        std::fprintf(stderr, "expected %zu clicks, found %zu on the monitor and %zu on the source\n", clicks,
                     rendered.size(), delivered.size());
        return 1;
    }
    std::vector<double> delays;
    std::printf("delays (ms):");
    for (size_t i = 0; i < clicks; ++i) {
        delays.push_back((delivered[i] - rendered[i]) * 1000.0);
        std::printf(" %.1f", delays.back());
    }
    std::printf("\n");
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    std::printf("added latency over %zu clicks: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n",
                clicks, sum / double(clicks), delays[clicks / 2], delays.front(), delays.back());
    return 0;
}
