/*
 * Declares the video command's options and turns the parsed values into a VideoRequest, checking
 * each one and returning the first problem as a one-line error text, or an empty text when there
 * is none. readVideoRequest reads in a fixed order: audio and out, style, size, fps, times,
 * canvas, overrides, then the output flags. The reported problem is therefore the first one in
 * that order. videoSizeProblem also checks the default size.
 */
#include "tools/video/VideoRequest.h"

#include "tools/ToolCommand.h"

#include <QCommandLineParser>

namespace orbo::tool {

QString videoSizeProblem(QSize size) {
    const QString text = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // The checks run odd, then small, then large, so 15x15 is reported as odd rather than as too
    // small.
    if (size.width() % 2 != 0 || size.height() % 2 != 0)
        return QStringLiteral("--size: %1 has an odd side; video needs even widths and heights").arg(text);
    if (size.width() < 16 || size.height() < 16)
        return QStringLiteral("--size: %1 is too small; each side needs at least 16 pixels").arg(text);
    // Sides are counted in whole 16-pixel blocks, rounding up: 1920x1080 is 120 by 68 blocks, 8160
    // in all, well within the limits.
    const long long across = (size.width() + 15) / 16, down = (size.height() + 15) / 16;
    if (across * down > maxMacroblocks || across > maxSideMacroblocks || down > maxSideMacroblocks)
        return QStringLiteral("--size: %1 is too large for H.264 (at most 8192x4320, or %2 blocks of "
                              "16x16 pixels with no side over %3 pixels)")
            .arg(text)
            .arg(maxMacroblocks)
            .arg(maxSideMacroblocks * 16);
    return {};
}

void declareVideoOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("audio"),
         QStringLiteral("The song: WAV, FLAC, Ogg, MP3 or any file libsndfile reads."),
         QStringLiteral("file")},
        {QStringLiteral("out"), QStringLiteral("The MP4 file to write (replaced when it exists)."),
         QStringLiteral("file")},
        {QStringLiteral("style"),
         QStringLiteral("Display style: %1 (default: the one the window shows).").arg(styleNames()),
         QStringLiteral("raw")},
        {QStringLiteral("size"), QStringLiteral("Picture size, WIDTHxHEIGHT, even (default 1920x1080)."),
         QStringLiteral("wxh")},
        {QStringLiteral("fps"), QStringLiteral("Frames a second: 30 (default) or 60."), QStringLiteral("n")},
        {QStringLiteral("set"), QStringLiteral("Override a setting for this run (repeatable)."),
         QStringLiteral("key=value")},
        {QStringLiteral("from"), QStringLiteral("Start at this time of the song, in seconds (default 0)."),
         QStringLiteral("seconds")},
        {QStringLiteral("to"), QStringLiteral("End at this time of the song, in seconds (default: its end)."),
         QStringLiteral("seconds")},
        {QStringLiteral("canvas"),
         QStringLiteral("Draw with gl or raster (default: gl where OpenGL 3.3 can be had, as the window)."),
         QStringLiteral("canvas")},
        {QStringLiteral("quiet"), QStringLiteral("Show no progress and no summary.")},
        {QStringLiteral("json"), QStringLiteral("Progress and summary as lines of JSON on standard output.")},
        {QStringLiteral("stats"), QStringLiteral("Also say where the time went, stage by stage.")},
    });
}

namespace {

QString readTimes(const QCommandLineParser& parser, VideoRequest& r) {
    // Both options go through the same check; from keeps its default of 0 when unset, and to stays
    // empty.
    for (const char* name : {"from", "to"}) {
        if (!parser.isSet(QLatin1String(name))) continue;
        const QString text = parser.value(QLatin1String(name));
        const auto seconds = parseNumber(text);
        // Accepted times run from 0 to 24 hours (86400 seconds), both ends included.
        if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
            return QStringLiteral("--%1: '%2' is not a time in seconds from 0")
                .arg(QLatin1String(name), text);
        (QLatin1String(name) == QLatin1String("from") ? r.from : r.to.emplace()) = *seconds;
    }
    // Checked only when to was given, so an unset to (the song's end) is never compared; --to 0
    // with the default from of 0 fails here.
    if (r.to && *r.to <= r.from)
        return QStringLiteral("--to %1 is not after --from %2").arg(*r.to).arg(r.from);
    return {};
}

} // namespace

QString readVideoRequest(const QCommandLineParser& parser, VideoRequest& r) {
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    // audio and out are required, and a missing one is reported before any other problem.
    for (const char* required : {"audio", "out"})
        if (!parser.isSet(QLatin1String(required)))
            return QStringLiteral("--%1 is required").arg(QLatin1String(required));
    r.audio = parser.value(QStringLiteral("audio"));
    r.out = parser.value(QStringLiteral("out"));
    QString error;
    if (parser.isSet(QStringLiteral("style"))) {
        r.style = parseStyle(parser.value(QStringLiteral("style")), &error);
        if (!r.style) return error;
    }
    if (parser.isSet(QStringLiteral("size"))) {
        const QString text = parser.value(QStringLiteral("size"));
        const auto size = parseSize(text);
        if (!size) return QStringLiteral("--size: '%1' is not WIDTHxHEIGHT").arg(text);
        r.size = *size;
    }
    // Runs even when --size is absent, on the 1920x1080 default.
    if (QString problem = videoSizeProblem(r.size); !problem.isEmpty()) return problem;
    if (parser.isSet(QStringLiteral("fps"))) {
        const QString text = parser.value(QStringLiteral("fps"));
        // Only the exact texts 30 and 60 pass, so 30.0 or 060 are refused.
        if (text != QLatin1String("30") && text != QLatin1String("60"))
            return QStringLiteral("--fps: '%1' is not 30 or 60").arg(text);
        r.fps = text.toInt();
    }
    if (QString problem = readTimes(parser, r); !problem.isEmpty()) return problem;
    if (parser.isSet(QStringLiteral("canvas"))) {
        const auto gl = parseCanvasIsGL(parser.value(QStringLiteral("canvas")), &error);
        if (!gl) return error;
        r.canvas = *gl ? VideoRequest::Canvas::GL : VideoRequest::Canvas::Raster;
    }
    // Overrides are parsed even when there is no --set, from the empty list.
    const auto overrides = parseOverrides(parser.values(QStringLiteral("set")), &error);
    if (!overrides) return error;
    r.overrides = *overrides;
    r.quiet = parser.isSet(QStringLiteral("quiet"));
    r.json = parser.isSet(QStringLiteral("json"));
    r.stats = parser.isSet(QStringLiteral("stats"));
    // The conflict is checked last, so an unusable value in any other option is reported ahead of
    // it.
    if (r.quiet && r.json) return QStringLiteral("--quiet and --json cannot go together");
    return {};
}

} // namespace orbo::tool
