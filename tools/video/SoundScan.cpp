/*
 * Reads a range of frames block by block, tracking the frames read and the largest sample
 * magnitude, then seeks back to where the stream was.
 */
#include "tools/video/SoundScan.h"

#include "tools/SoundStream.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbo::tool {

SoundScan scanSound(SoundStream& stream, long long first, long long count) {
    SoundScan scan;
    const long long start = stream.position();
    // A failed seek returns zero frames, which the caller sees as audio that ends early.
    if (!stream.seek(first)) return scan;
    constexpr long long block = 65536;
    std::vector<float> samples(static_cast<std::size_t>(block * stream.channels()));
    while (count < 0 || scan.frames < count) {
        const long long want = count < 0 ? block : std::min(block, count - scan.frames);
        const long long got = stream.read(samples.data(), want);
        const auto n = static_cast<std::size_t>(got * stream.channels());
        for (std::size_t i = 0; i < n; ++i)
            scan.peak = std::max(scan.peak, std::abs(samples[i]));
        scan.frames += got;
        // A short read marks the end of the data, and it is the only way out of the loop when
        // count is negative.
        if (got < want) break;
    }
    stream.seek(start);
    return scan;
}

} // namespace orbo::tool
