// orbo-tool video: a music video of a song, in any style, as an MP4 file.
#include "tools/ToolCommand.h"
#include "tools/video/VideoRender.h"

namespace orbo::tool {

namespace {

int runVideo(const QCommandLineParser& parser) {
    VideoRequest request;
    if (const QString error = readVideoRequest(parser, request); !error.isEmpty()) return fail(error);
    return renderVideo(request);
}

const ToolCommand command("video",
                          "--audio FILE --out FILE.mp4 [--style RAW] [--size WxH] [--fps 30|60] "
                          "[--set KEY=VALUE ...] [--from S] [--to S] [--canvas gl|raster] [--quiet|--json] "
                          "[--stats]",
                          "Renders a song to an MP4 music video (H.264 and AAC) in any style.",
                          declareVideoOptions, runVideo);

} // namespace

} // namespace orbo::tool
