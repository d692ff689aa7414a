// orbo-tool render: one frame of the display, drawn as a live view would have it. The audio
// file plays through the display model itself (Simulated backend, manual clock stepped at
// 60 frames a second), so display gain, limiter, spectrum and levels are the live code.
#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/StylePicture.h"
#include "render/canvas/RecordingCanvas.h"
#include "render/stored/StoredPicture.h"
#include "store/SettingsStore.h"
#include "tools/ModelPlayer.h"
#include "tools/PictureOptions.h"
#include "tools/SoundStream.h"
#include "tools/ToolCommand.h"
#include "tools/WindowFrames.h"

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryDir>
#include <memory>

namespace orbo::tool {

namespace {

// The usage line for render. Options in brackets are optional; readOptions requires the rest.
constexpr const char* synopsis = "--style RAW [--audio FILE] --at SECONDS --size WxH --out FILE.png "
                                 "[--ops FILE.json] [--set KEY=VALUE ...] [--canvas raster|gl]";

// The command's options; a new option is declared here and read in readOptions.
void declareOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("style"), QStringLiteral("Display style: %1.").arg(styleNames()),
         QStringLiteral("raw")},
        {QStringLiteral("audio"),
         QStringLiteral("Audio file played through the display model (none: silence)."),
         QStringLiteral("file")},
        {QStringLiteral("at"), QStringLiteral("Time of the frame in the file, in seconds."),
         QStringLiteral("seconds")},
        {QStringLiteral("size"), QStringLiteral("Picture size, WIDTHxHEIGHT (1 to 16384 each)."),
         QStringLiteral("wxh")},
        {QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file")},
        {QStringLiteral("ops"), QStringLiteral("Also write the drawing operations as JSON to this file."),
         QStringLiteral("file")},
        {QStringLiteral("set"), QStringLiteral("Override a setting for this run (repeatable)."),
         QStringLiteral("key=value")},
        {QStringLiteral("canvas"), QStringLiteral("The canvas to draw with: raster (default) or gl."),
         QStringLiteral("canvas")},
    });
}

// The checked values of one run. Defaults hold only for the options that are optional.
struct Options {
    render::KnobWaveStyle style = render::KnobWaveStyle::ribbon;
    QString audio;
    double at = 0;
    QSize size;
    QString out;
    QString ops;
    SettingOverrides overrides;
    bool gl = false; // draw with the OpenGL canvas
};

// Reads the parsed arguments; returns an error text, empty when all is well.
QString readOptions(const QCommandLineParser& parser, Options& o) {
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    // The required options are checked before any value is parsed, so a missing one is reported
    // even when others are malformed.
    for (const char* required : {"style", "at", "size", "out"})
        if (!parser.isSet(QLatin1String(required)))
            return QStringLiteral("--%1 is required").arg(QLatin1String(required));

    QString error;
    const auto style = parseStyle(parser.value(QStringLiteral("style")), &error);
    if (!style) return error;
    o.style = *style;

    o.audio = parser.value(QStringLiteral("audio"));
    const QString at = parser.value(QStringLiteral("at"));
    const auto seconds = parseNumber(at);
    // From 0 to 24 × 3600 = 86400 s. The end of the audio file is checked later, once it is open.
    if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
        return QStringLiteral("--at: '%1' is not a time in seconds from 0").arg(at);
    o.at = *seconds;
    const QString size = parser.value(QStringLiteral("size"));
    const auto parsedSize = parseSize(size);
    if (!parsedSize) return QStringLiteral("--size: '%1' is not WIDTHxHEIGHT (1 to 16384 each)").arg(size);
    o.size = *parsedSize;
    o.out = parser.value(QStringLiteral("out"));
    o.ops = parser.value(QStringLiteral("ops"));
    // Without --canvas the frame is drawn on the raster canvas.
    if (parser.isSet(QStringLiteral("canvas"))) {
        const auto gl = parseCanvasIsGL(parser.value(QStringLiteral("canvas")), &error);
        if (!gl) return error;
        o.gl = *gl;
    }
    // values returns every --set given, in order; an empty list is fine.
    const auto overrides = parseOverrides(parser.values(QStringLiteral("set")), &error);
    if (!overrides) return error;
    o.overrides = *overrides;
    return {};
}

int runRender(const QCommandLineParser& parser) {
    Options o;
    if (const QString error = readOptions(parser, o); !error.isEmpty()) return fail(error);
    // The 'off' picture is text, which needs a QGuiApplication. It is refused here, before any
    // file is opened.
    const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (o.style == render::KnobWaveStyle::off && !canDrawText)
        return fail(QStringLiteral("the 'off' picture is text, and this orbo-tool runs without fonts"));

    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    // Settings live in a file in a temporary folder, so the style and the --set overrides never
    // reach the user's settings.
    SettingsStore store(dir.filePath(QStringLiteral("render.conf")));
    prepareSettings(store, o.style, o.overrides);
    // Read once after prepareSettings. The lead-in and the kept frame both use these settings.
    const render::PictureSettings picture = render::storedPictureSettings(store);

    // The file plays from 20 s before --at (or its start), as the window drew it.
    const LeadIn lead = leadIn(o.at);
    // With no --audio, stream stays empty and the player starts with no stream, which the option's
    // help calls silence.
    std::unique_ptr<SoundStream> stream;
    if (!o.audio.isEmpty()) {
        QString error;
        stream = SoundStream::open(o.audio, &error);
        if (!stream) return fail(error);
        // Compared in frames: --at 10 on a 48 kHz file needs at least 480000 announced frames. A
        // time exactly at the end is accepted.
        if (o.at * stream->rate() > static_cast<double>(stream->frames()))
            return fail(QStringLiteral("--at %1 lies past the end of '%2' (%3 s)")
                            .arg(o.at)
                            .arg(o.audio)
                            .arg(static_cast<double>(stream->frames()) / stream->rate()));
    }
    ModelPlayer player(store, dir.filePath(QStringLiteral("clips.json")));
    // The player starts at lead.start, not at --at, so the lead-in has audio to play.
    if (const QString error = player.start(stream.get(), lead.start); !error.isEmpty()) return fail(error);

    const render::Size size{static_cast<double>(o.size.width()), static_cast<double>(o.size.height())};
    render::PictureState state;
    // Leaves the player's clock at --at, with the state the window would have before drawing that
    // frame.
    playLeadIn(player, lead, size, picture, state);

    ModelFrame last(player.model());
    const render::PictureSources sources = last.sources();
    // A copy of the state before the kept frame, so the operations file can redraw that same frame
    // from the same start.
    const render::PictureState before = state;
    QImage image(o.size, QImage::Format_ARGB32_Premultiplied);
    if (o.gl) {
        render::GLOffscreen gl;
        if (!gl.isValid()) return fail(QStringLiteral("--canvas gl: %1").arg(gl.error()));
        render::GLFrameRenderer renderer;
        QString why;
        // When bind fails, initialize is not called and why stays empty, so 'no framebuffer' is
        // reported.
        if (!gl.bind(o.size) || !renderer.initialize(&why))
            return fail(QStringLiteral("--canvas gl: %1")
                            .arg(why.isEmpty() ? QStringLiteral("no framebuffer") : why));
        render::composeFrameGL(renderer, o.size, 1.0, player.now(), sources, picture, state);
        // The drawing is read back from the offscreen framebuffer and replaces the blank image
        // made above.
        image = gl.readBack();
        renderer.release();
    } else {
        render::composeFrame(image, player.now(), sources, picture, state);
    }
    // The PNG is written before the operations file, so a failure there still leaves the picture.
    if (!image.save(o.out, "PNG")) return fail(QStringLiteral("cannot write '%1'").arg(o.out));

    if (!o.ops.isEmpty()) {
        // The replay starts from the saved state rather than the state the kept frame has already
        // advanced.
        render::PictureState replay = before;
        render::RecordingCanvas recording;
        render::drawStylePicture(recording, size, player.now(), sources, picture, replay);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial JSON.
        QSaveFile file(o.ops);
        if (!file.open(QIODevice::WriteOnly) || file.write(recording.toJson()) < 0 || !file.commit())
            return fail(QStringLiteral("cannot write '%1'").arg(o.ops));
    }
    return 0;
}

// Registered as the 'render' command during static initialisation, with the same synopsis the
// usage lines print.
const ToolCommand command("render", synopsis,
                          "Draws the frame the window would show at a time in an audio file.", declareOptions,
                          runRender);

} // namespace

} // namespace orbo::tool
