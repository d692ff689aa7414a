#include "tools/video/VideoRender.h"

#include "app/store/SettingsStore.h"
#include "render/StylePicture.h"
#include "tools/CpuTime.h"
#include "tools/ModelPlayer.h"
#include "tools/SoundStream.h"
#include "tools/ToolCommand.h"
#include "tools/WindowFrames.h"
#include "tools/video/EncodeThread.h"
#include "tools/video/FramePainter.h"
#include "tools/video/PartialFile.h"
#include "tools/video/Progress.h"
#include "tools/video/SoundScan.h"
#include "tools/video/StopSignals.h"
#include "tools/video/VideoLog.h"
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

// The part of the song the video shows.
struct Stretch {
    double from = 0, to = 0;      // seconds
    long long first = 0, end = 0; // sample frames [first, end)
    long long videoFrames = 0;    // frames of the video: the last one starts before `to`
    int channels = 0;
    double rate = 0;
};

QString seconds(double s) {
    return QString::number(s, 'g', 6);
}

// Opens the song and checks the stretch: it must lie within the file, decode to its end and
// hold something to see.
std::unique_ptr<SoundStream> openSong(const VideoRequest& r, Stretch& st, QString* error) {
    auto stream = SoundStream::open(r.audio, error);
    if (!stream) return nullptr;
    const double length = static_cast<double>(stream->frames()) / stream->rate();
    st.rate = stream->rate();
    st.channels = stream->channels();
    st.from = r.from;
    st.to = r.to.value_or(length);
    if (stream->frames() == 0) {
        *error = QStringLiteral("'%1' holds no audio").arg(r.audio);
        return nullptr;
    }
    if (st.from >= length || st.to > length + 0.5 / st.rate) {
        *error = QStringLiteral("--%1 %2 lies past the end of '%3' (%4 s)")
                     .arg(st.from >= length ? QStringLiteral("from") : QStringLiteral("to"))
                     .arg(seconds(st.from >= length ? st.from : st.to), r.audio, seconds(length));
        return nullptr;
    }
    st.first = std::llround(st.from * st.rate);
    st.end = std::min(stream->frames(), std::llround(st.to * st.rate));
    st.videoFrames = static_cast<long long>(std::ceil((st.to - st.from) * r.fps - 1e-6));
    const SoundScan scan = scanSound(*stream, st.first, st.end - st.first);
    if (scan.frames < st.end - st.first) {
        *error = QStringLiteral("'%1' ended early at %2 s (truncated or damaged)")
                     .arg(r.audio, seconds(static_cast<double>(st.first + scan.frames) / st.rate));
        return nullptr;
    }
    if (scan.peak < silenceBelow) {
        *error = r.to || r.from > 0
                     ? QStringLiteral("'%1' is silent from %2 s to %3 s: there is nothing to draw")
                           .arg(r.audio, seconds(st.from), seconds(st.to))
                     : QStringLiteral("'%1' is silent: there is nothing to draw").arg(r.audio);
        return nullptr;
    }
    return stream;
}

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

// The render loop and what it measures.
class VideoRun {
public:
    VideoRun(const VideoRequest& r, const Stretch& st, SettingsStore& store, ModelPlayer& player,
             FramePainter& painter, EncodeThread& encoder)
        : r_(r), st_(st), store_(store), player_(player), painter_(painter), encoder_(encoder) {
        player_.onFeed = [this](const float* samples, long long first, long long frames) {
            keepSound(samples, first, frames);
        };
    }

    // Plays the lead-in, then draws and hands over every frame; stops early on a signal or
    // when the encoder has failed. Returns the frames handed over.
    long long run(Progress& progress);

    double mainSeconds = 0;  // processor time of this thread in the loop
    double modelSeconds = 0; // spectrum and samples asked by the pictures
    double stepSeconds = 0;  // feeding the model and its ticks (decoding included)

private:
    void keepSound(const float* samples, long long first, long long frames);
    std::vector<float> takeSound() { return std::exchange(sound_, {}); }
    void advanceTo(double fileSeconds);
    bool drawFrame();

    const VideoRequest& r_;
    const Stretch& st_;
    SettingsStore& store_;
    ModelPlayer& player_;
    FramePainter& painter_;
    EncodeThread& encoder_;
    render::PictureState state_;
    std::vector<float> sound_;
};

void VideoRun::keepSound(const float* samples, long long first, long long frames) {
    const long long from = std::max(first, st_.first), to = std::min(first + frames, st_.end);
    if (to <= from) return;
    const auto ch = static_cast<std::size_t>(st_.channels);
    sound_.insert(sound_.end(), samples + static_cast<std::size_t>(from - first) * ch,
                  samples + static_cast<std::size_t>(to - first) * ch);
}

void VideoRun::advanceTo(double fileSeconds) {
    const double begin = threadSeconds();
    player_.advanceTo(fileSeconds);
    stepSeconds += threadSeconds() - begin;
}

bool VideoRun::drawFrame() {
    FramePixels* pixels = encoder_.acquire();
    if (!pixels) return false;
    ModelFrame frame(player_.model());
    painter_.paint(*pixels, player_.now(), frame.sources(), store_, state_);
    modelSeconds += frame.modelSeconds();
    encoder_.submit(pixels, takeSound());
    return true;
}

long long VideoRun::run(Progress& progress) {
    const double begin = threadSeconds();
    const render::Size size{static_cast<double>(r_.size.width()), static_cast<double>(r_.size.height())};
    const LeadIn lead = leadIn(st_.from);
    playLeadIn(player_, lead, size, store_, state_);

    // Window steps of 1/60 s from `from`: the window draws on every step (backdrops on every
    // other), the video keeps every step (60 a second) or every other one (30).
    const int drawEvery = windowStepsPerFrame(render::storedStyle(store_));
    const int keepEvery = static_cast<int>(windowFrameRate) / r_.fps;
    long long frames = 0;
    for (long long step = 0; frames < st_.videoFrames; ++step) {
        advanceTo(st_.from + static_cast<double>(step) / windowFrameRate);
        const bool drawn = step % drawEvery == 0, kept = step % keepEvery == 0;
        if (!kept) {
            if (drawn) drawDiscarded(player_, size, store_, state_);
            continue;
        }
        if (StopSignals::received() || encoder_.failed()) break;
        if (drawn) {
            if (!drawFrame()) break;
        } else {
            encoder_.submit(nullptr, takeSound()); // the window still shows the last picture
        }
        ++frames;
        progress.update(encoder_.framesDone());
    }
    // The sound to the end of the stretch, or of the frames made when stopped early.
    advanceTo(std::min(st_.to, st_.from + static_cast<double>(frames) / r_.fps));
    encoder_.submitSound(takeSound());
    mainSeconds = threadSeconds() - begin;
    return frames;
}

VideoStats collectStats(const VideoRun& run, const FramePainter& painter, const EncodeThread& encoder,
                        const std::map<QString, double>& threads, long long frames, double wall,
                        double process) {
    const EncodeTimes& e = encoder.times();
    const double draw = painter.drawSeconds, read = painter.readSeconds;
    const double mainOther =
        std::max(0.0, run.mainSeconds - run.stepSeconds - run.modelSeconds - draw - read);
    const double driver =
        threads.count(QStringLiteral("llvmpipe")) ? threads.at(QStringLiteral("llvmpipe")) : 0;
    const double x264 = std::max(0.0, process - run.mainSeconds - driver - e.thread);
    return {frames,
            wall,
            process,
            {{QStringLiteral("decode and feed the model"), run.stepSeconds},
             {QStringLiteral("model: display mix and spectrum"), run.modelSeconds},
             {QStringLiteral("draw (this thread)"), draw},
             {QStringLiteral("draw (GL driver threads)"), driver},
             {QStringLiteral("read-back"), read},
             {QStringLiteral("other (lead-in, hand-over)"), mainOther},
             {QStringLiteral("colour conversion"), e.convert},
             {QStringLiteral("encode H.264 (calls)"), e.encode},
             {QStringLiteral("encode H.264 (libx264 threads, rest)"), x264},
             {QStringLiteral("sound: resample and AAC"), e.audio},
             {QStringLiteral("mux and write"), e.write}}};
}

void printSummary(const VideoRequest& r, const Stretch& st, long long frames, int signal, double wall,
                  const VideoStats& stats) {
    const double made = static_cast<double>(frames) / r.fps;
    const double speed = wall > 0 ? made / wall : 0;
    if (r.json) {
        QJsonObject line{{QStringLiteral("done"), signal == 0},
                         {QStringLiteral("out"), QFileInfo(r.out).absoluteFilePath()},
                         {QStringLiteral("frames"), frames},
                         {QStringLiteral("seconds"), made},
                         {QStringLiteral("wallSeconds"), wall},
                         {QStringLiteral("speed"), speed}};
        if (signal) line.insert(QStringLiteral("stoppedBy"), signal == SIGINT ? "SIGINT" : "SIGTERM");
        if (r.stats) line.insert(QStringLiteral("stats"), stats.json());
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return;
    }
    if (r.quiet) return;
    QTextStream out(stdout);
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
    const AudioFormat sound{st.channels, static_cast<int>(std::lround(st.rate))};
    o.error =
        encoder.start(partial.path(), r.out, VideoFormat{r.size.width(), r.size.height(), r.fps}, sound);
    if (!o.error.isEmpty()) return o;
    ModelPlayer player(store, clipFilePath);
    if (o.error = player.start(&song, leadIn(st.from).start); !o.error.isEmpty()) return o;

    Progress progress(r.json    ? Progress::Mode::Json
                      : r.quiet ? Progress::Mode::Quiet
                                : Progress::Mode::Bar,
                      st.videoFrames, r.fps);
    const double cpuBegin = processSeconds();
    VideoRun run(r, st, store, player, painter, encoder);
    o.frames = run.run(progress);
    const auto threads = threadSecondsByName(); // before the encoder's threads end
    o.error = encoder.finish();
    o.wall = progress.elapsed();
    o.stats = collectStats(run, painter, encoder, threads, o.frames, o.wall, processSeconds() - cpuBegin);
    progress.end();
    o.signal = StopSignals::received();
    if (o.error.isEmpty() && player.endedEarly() && !o.signal)
        o.error = QStringLiteral("'%1' ended early (truncated or damaged)").arg(r.audio);
    if (o.error.isEmpty() && o.frames == 0 && !o.signal) o.error = QStringLiteral("no frame was made");
    return o;
}

// Puts a whole file in place and says so, or removes what is not a whole file.
int settle(const VideoRequest& r, const Stretch& st, PartialFile& partial, Outcome& o) {
    if (o.error.isEmpty() && o.frames > 0) o.error = partial.commit();
    if (!o.error.isEmpty() || o.frames == 0) {
        partial.discard();
        if (!o.error.isEmpty()) return fail(o.error);
        if (!r.quiet)
            QTextStream(stderr) << "orbo-tool: stopped before the first frame; nothing was written\n";
        return 128 + o.signal;
    }
    printSummary(r, st, o.frames, o.signal, o.wall, o.stats);
    return o.signal ? 128 + o.signal : 0;
}

} // namespace

int renderVideo(const VideoRequest& r) {
    quietLibraryInfo();
    QString error;
    Stretch st;
    const std::unique_ptr<SoundStream> song = openSong(r, st, &error);
    if (!song) return fail(error);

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
