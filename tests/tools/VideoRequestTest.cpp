// The sizes a video may have: even sides of at least 16 pixels, within H.264's largest level.
#include "tools/video/VideoRequest.h"

#include <gtest/gtest.h>

using namespace orbo::tool;

namespace {

struct SizeCase {
    int width, height;
    const char* problem; // a word of the error, or "" for a size that works
};

TEST(VideoRequest, SizeLimits) {
    const SizeCase table[] = {
        {1920, 1080, ""},          {16, 16, ""},
        {8192, 4320, ""},                            // the largest cinema frame
        {8192, 4352, ""},                            // exactly 139264 blocks
        {8194, 4352, "too large"}, {16880, 128, ""}, // the longest side
        {16896, 64, "too large"},  {16384, 16384, "too large"},
        {1921, 1080, "odd"},       {1920, 1081, "odd"},
        {14, 1080, "too small"},   {1920, 2, "too small"},
    };
    for (const SizeCase& c : table) {
        const QString problem = videoSizeProblem({c.width, c.height});
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ": " << problem.toStdString());
        if (*c.problem)
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem)));
        else
            EXPECT_TRUE(problem.isEmpty());
    }
}

} // namespace
