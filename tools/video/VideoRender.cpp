/*
 * Runs the video command from end to end: it opens the song's stretch, keeps the run's settings in
 * a throwaway folder, creates the partial output file and picks a painter. writeVideo then starts
 * the encoder thread and the model player and drives VideoRun. settle either commits the partial
 * file and prints the summary, or discards it. The partial file is created before the painter, so
 * a painter failure can discard it.
 */
#include "tools/video/VideoRender.h"

#include "render/StylePicture.h"
#include "store/SettingsStore.h"
#include "tools/CpuTime.h"
#include "tools/ModelPlayer.h"
#include "tools/SoundStream.h"
#include "tools/ToolCommand.h"
#include "tools/WindowFrames.h"
#include "tools/video/EncodeThread.h"
#include "tools/video/FramePainter.h"
#include "tools/video/PartialFile.h"
#include "tools/video/Progress.h"
#include "tools/video/SongStretch.h"
#include "tools/video/StopSignals.h"
#include "tools/video/VideoLog.h"
#include "tools/video/VideoRun.h"
#include "tools/video/VideoStats.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace orbo::tool {

namespace {

// Frames in flight between drawing and encoding: enough to keep both threads busy, few
// enough that a 4K picture stays within a few hundred megabytes.
constexpr int pixelBuffers = 3;

// Raster is used at once when asked for; otherwise GL is tried. A GL failure is an error only when
// GL was asked for by name, while Automatic falls back to raster and leaves the reason in note.
std::unique_ptr<FramePainter> makePainter(const VideoRequest& r, QString* note, QString* error) {
    if (r.canvas == VideoRequest::Canvas::Raster) return makeRasterPainter(r.size);
    QString why;
    auto gl = makeGLPainter(r.size, &why);
    if (gl) return gl;
    if (r.canvas == VideoRequest::Canvas::GL) {
        *error = QStringLiteral("--canvas gl: %1").arg(why);
        return nullptr;
    }
    *note = QStringLiteral("drawing with the raster canvas, as OpenGL is not available (%1)").arg(why);
    return makeRasterPainter(r.size);
}

void printSummary(const VideoRequest& r, const Stretch& st, long long frames, int signal, double wall,
                  const VideoStats& stats) {
    // made is the video's length in seconds and speed its ratio to wall time: 900 frames at 30 fps
    // in 15 s gives 30 s and 2.00x; a zero wall gives 0 rather than a division by zero.
    const double made = static_cast<double>(frames) / r.fps;
    const double speed = wall > 0 ? made / wall : 0;
    if (r.json) {
        // done is true only when no signal stopped the run; the times are rounded to milliseconds.
        QJsonObject line{{QStringLiteral("done"), signal == 0},
                         {QStringLiteral("out"), QFileInfo(r.out).absoluteFilePath()},
                         {QStringLiteral("frames"), frames},
                         {QStringLiteral("seconds"), made},
                         {QStringLiteral("wallSeconds"), std::round(wall * 1000) / 1000},
                         {QStringLiteral("speed"), std::round(speed * 1000) / 1000}};
        if (signal) line.insert(QStringLiteral("stoppedBy"), signal == SIGINT ? "SIGINT" : "SIGTERM");
        if (r.stats) line.insert(QStringLiteral("stats"), stats.json());
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return;
    }
    if (r.quiet) return;
    QTextStream out(stdout);
    // When stopped, the line opens with how much of the stretch was made, out of to − from.
    if (signal)
        out << QStringLiteral("stopped by %1 after %2 of %3: ")
                   .arg(signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"),
                        Progress::clockText(made), Progress::clockText(st.to - st.from));
    out << QStringLiteral("wrote %1: %2 at %3x%4, %5 frames a second, %6x real time (%7)\n")
               .arg(r.out, Progress::clockText(made))
               .arg(r.size.width())
               .arg(r.size.height())
               .arg(r.fps)
               .arg(speed, 0, 'f', 2)
               .arg(Progress::clockText(wall));
    if (r.stats) out << stats.table();
}

// What writing the video came to.
struct Outcome {
    QString error; // empty when the file is whole
    long long frames = 0;
    int signal = 0; // the signal that stopped it, or 0
    double wall = 0;
    VideoStats stats;
};

// Starts the encoder on the partial file, plays the song and draws every frame, and finishes
// the file.
Outcome writeVideo(const VideoRequest& r, const Stretch& st, SoundStream& song, SettingsStore& store,
                   FramePainter& painter, const QString& clipFilePath, const PartialFile& partial) {
    Outcome o;
    EncodeThread encoder(pixelBuffers, r.size);
    // The stretch's sample rate is rounded to the nearest whole number for AudioFormat.
    const AudioFormat sound{st.channels, static_cast<int>(std::lround(st.rate))};
    o.error =
        encoder.start(partial.path(), r.out, VideoFormat{r.size.width(), r.size.height(), r.fps}, sound);
    if (!o.error.isEmpty()) return o;
    ModelPlayer player(store, clipFilePath);
    // The player starts at leadIn(from).start, the same lead-in that VideoRun::run plays before
    // its first step.
    if (o.error = player.start(&song, leadIn(st.from).start); !o.error.isEmpty()) return o;

    Progress progress(r.json    ? Progress::Mode::Json
                      : r.quiet ? Progress::Mode::Quiet
                                : Progress::Mode::Bar,
                      st.videoFrames, r.fps);
    const double cpuBegin = processSeconds();
    VideoRun run(r, st, store, player, painter, encoder);
    o.frames = run.run(progress);
    const auto threads = threadSecondsByName(); // before the encoder's threads end
    // finish's result replaces o.error, which is empty here because both earlier failures
    // returned.
    o.error = encoder.finish();
    o.wall = progress.elapsed();
    o.stats = run.stats(painter, encoder, threads, o.frames, o.wall, processSeconds() - cpuBegin);
    progress.end();
    o.signal = StopSignals::received();
    // A song that ends early, or a run with no frame at all, is an error only when no earlier
    // error and no signal explain it.
    if (o.error.isEmpty() && player.endedEarly() && !o.signal)
        o.error = QStringLiteral("'%1' ended early (truncated or damaged)").arg(r.audio);
    if (o.error.isEmpty() && o.frames == 0 && !o.signal) o.error = QStringLiteral("no frame was made");
    return o;
}

// Puts a whole file in place and says so, or removes what is not a whole file.
int settle(const VideoRequest& r, const Stretch& st, PartialFile& partial, Outcome& o) {
    // Only a run with no error and at least one frame is committed; a failing commit becomes the
    // error, and the file is then discarded like any other failure.
    if (o.error.isEmpty() && o.frames > 0) o.error = partial.commit();
    if (!o.error.isEmpty() || o.frames == 0) {
        partial.discard();
        if (!o.error.isEmpty()) return fail(o.error);
        // Reached with no error and zero frames, which writeVideo allows only when a signal
        // stopped it, so the exit is 128 + signal: 130 for SIGINT.
        if (!r.quiet)
            QTextStream(stderr) << "orbo-tool: stopped before the first frame; nothing was written\n";
        return 128 + o.signal;
    }
    printSummary(r, st, o.frames, o.signal, o.wall, o.stats);
    // A stopped run with frames keeps its playable file and still exits with 128 + signal.
    return o.signal ? 128 + o.signal : 0;
}

} // namespace

int renderVideo(const VideoRequest& r) {
    quietLibraryInfo();
    QString error;
    Stretch st;
    const std::unique_ptr<SoundStream> song = openStretch(r, st, &error);
    if (!song) return fail(error);

    // The run's settings live in a temporary folder that QTemporaryDir removes on return, together
    // with the clips file that writeVideo is given.
    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    SettingsStore store(dir.filePath(QStringLiteral("video.conf")));
    prepareSettings(store, r.style, r.overrides);

    std::optional<PartialFile> partial = PartialFile::create(r.out, &error);
    if (!partial) return fail(error);
    const StopSignals::Scope stopping(partial->path());
    QString note;
    const std::unique_ptr<FramePainter> painter = makePainter(r, &note, &error);
    if (!painter) {
        partial->discard();
        return fail(error);
    }
    if (!note.isEmpty() && !r.quiet) QTextStream(stderr) << "orbo-tool: " << note << '\n';
    Outcome outcome =
        writeVideo(r, st, *song, store, *painter, dir.filePath(QStringLiteral("clips.json")), *partial);
    return settle(r, st, *partial, outcome);
}

} // namespace orbo::tool
