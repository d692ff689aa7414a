// What `orbo-tool video` is asked for, read from its options and checked before any work:
// the sizes H.264 can carry, the frame rates, the stretch of the song.
#pragma once

#include "tools/PictureOptions.h"

#include <QSize>
#include <QString>
#include <optional>

class QCommandLineParser;

namespace orbo::tool {

struct VideoRequest {
    enum class Canvas { Automatic, GL, Raster };

    QString audio;
    QString out;
    std::optional<render::KnobWaveStyle> style; // none: the user's stored style
    SettingOverrides overrides;
    QSize size{1920, 1080};
    int fps = 30;
    double from = 0;
    std::optional<double> to; // none: the end of the file
    Canvas canvas = Canvas::Automatic;
    bool quiet = false;
    bool json = false;
    bool stats = false;
};

// H.264's largest level (6.2) holds frames of at most 139264 macroblocks of 16x16 pixels,
// and no side longer than sqrt(8 × 139264) macroblocks.
inline constexpr long long maxMacroblocks = 139264;
inline constexpr int maxSideMacroblocks = 1055;

// Why a video cannot have this size (empty when it can): YUV 4:2:0 needs even sides, at
// least 16 pixels each, and the frame must fit H.264's largest level.
QString videoSizeProblem(QSize size);

// Declares the command's options.
void declareVideoOptions(QCommandLineParser& parser);

// Reads the parsed options; returns an error text for the first that cannot be used.
QString readVideoRequest(const QCommandLineParser& parser, VideoRequest& request);

} // namespace orbo::tool
