// orbo-tool render: one frame of the display, drawn as a live view would have it. The audio
// file plays through the display model itself (Simulated backend, manual clock stepped at
// 60 frames a second), so display gain, limiter, spectrum and levels are the live code.
#include "app/store/SettingsStore.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/GLFrame.h"
#include "render/GLOffscreen.h"
#include "render/KnobWaveStyle.h"
#include "render/StylePicture.h"
#include "render/canvas/RecordingCanvas.h"
#include "tools/ToolCommand.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <sndfile.h>

namespace orbo::tool {

namespace {

constexpr const char* synopsis = "--style RAW [--audio FILE] --at SECONDS --size WxH --out FILE.png "
                                 "[--ops FILE.json] [--set KEY=VALUE ...] [--canvas raster|gl]";
constexpr double frameRate = 60;
constexpr double history = 20; // seconds of frames drawn before --at
constexpr std::uint32_t maxBlock = 8192;

QString styleNames() {
    QStringList names;
    for (render::KnobWaveStyle style : render::allKnobWaveStyles)
        names << render::rawValue(style);
    return names.join(QStringLiteral(", "));
}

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

struct Options {
    render::KnobWaveStyle style = render::KnobWaveStyle::ribbon;
    QString audio;
    double at = 0;
    QSize size;
    QString out;
    QString ops;
    std::vector<std::pair<QString, QVariant>> overrides;
    bool gl = false; // draw with the OpenGL canvas
};

// Reads the parsed arguments; returns an error text, empty when all is well.
QString readOptions(const QCommandLineParser& parser, Options& o) {
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    for (const char* required : {"style", "at", "size", "out"})
        if (!parser.isSet(QLatin1String(required)))
            return QStringLiteral("--%1 is required").arg(QLatin1String(required));

    // The application draws an unknown stored style as the ribbon; asked for by name, it is a mistake.
    const QString style = parser.value(QStringLiteral("style"));
    bool known = false;
    for (render::KnobWaveStyle candidate : render::allKnobWaveStyles)
        known = known || render::rawValue(candidate) == style;
    if (!known) return QStringLiteral("--style: '%1' is not a style (styles: %2)").arg(style, styleNames());
    o.style = render::parseKnobWaveStyle(style);

    o.audio = parser.value(QStringLiteral("audio"));
    const QString at = parser.value(QStringLiteral("at"));
    const auto seconds = parseNumber(at);
    if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
        return QStringLiteral("--at: '%1' is not a time in seconds from 0").arg(at);
    o.at = *seconds;
    const QString size = parser.value(QStringLiteral("size"));
    const auto parsedSize = parseSize(size);
    if (!parsedSize) return QStringLiteral("--size: '%1' is not WIDTHxHEIGHT (1 to 16384 each)").arg(size);
    o.size = *parsedSize;
    o.out = parser.value(QStringLiteral("out"));
    o.ops = parser.value(QStringLiteral("ops"));
    if (parser.isSet(QStringLiteral("canvas"))) {
        const QString canvas = parser.value(QStringLiteral("canvas"));
        if (canvas != QLatin1String("gl") && canvas != QLatin1String("raster"))
            return QStringLiteral("--canvas: '%1' is not raster or gl").arg(canvas);
        o.gl = canvas == QLatin1String("gl");
    }

    for (const QString& v : parser.values(QStringLiteral("set"))) {
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        if (eq <= 0) return QStringLiteral("--set: '%1' is not KEY=VALUE").arg(v);
        const QString key = v.left(eq);
        const auto row = findSettingKey(key.toStdString());
        if (!row) return QStringLiteral("--set: '%1' is not a setting").arg(key);
        const auto value = SettingsStore::parse(QVariant(v.mid(eq + 1)), row->type);
        if (!value) return QStringLiteral("--set: '%1' is not a valid value for %2").arg(v.mid(eq + 1), key);
        o.overrides.emplace_back(key, *value);
    }
    return {};
}

// A stretch of the file's channels, non-interleaved: frames first … first + frames − 1.
struct FileAudio {
    std::vector<std::vector<float>> channels;
    double rate = 0;
    long long first = 0;
    long long frames = 0;
    long long fileFrames = 0; // the whole file
};

// Reads the stretch from startSeconds to endSeconds; fails when endSeconds lies past the end.
std::optional<FileAudio> readAudio(const QString& path, double startSeconds, double endSeconds,
                                   QString& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        error =
            QStringLiteral("cannot read '%1': %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return std::nullopt;
    }
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, sf_close);
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 8000 || info.samplerate > 384000) {
        error =
            QStringLiteral("'%1' has %2 channels at %3 Hz; 1 to 64 channels at 8 to 384 kHz are supported")
                .arg(path)
                .arg(info.channels)
                .arg(info.samplerate);
        return std::nullopt;
    }
    FileAudio audio;
    audio.rate = info.samplerate;
    audio.fileFrames = info.frames;
    if (endSeconds * audio.rate > static_cast<double>(info.frames)) {
        error = QStringLiteral("--at %1 lies past the end of '%2' (%3 s)")
                    .arg(endSeconds)
                    .arg(path)
                    .arg(static_cast<double>(info.frames) / audio.rate);
        return std::nullopt;
    }
    audio.first = std::llround(startSeconds * audio.rate);
    audio.frames = std::min<long long>(info.frames, std::llround(endSeconds * audio.rate) + 1) - audio.first;
    if (audio.first > 0 && sf_seek(file, audio.first, SEEK_SET) < 0) {
        error = QStringLiteral("cannot seek in '%1'").arg(path);
        return std::nullopt;
    }
    const auto ch = static_cast<std::size_t>(info.channels);
    audio.channels.assign(ch, std::vector<float>(static_cast<std::size_t>(audio.frames)));
    std::vector<float> chunk(ch * 65536);
    long long done = 0;
    while (done < audio.frames) {
        const sf_count_t want = std::min<long long>(65536, audio.frames - done);
        const sf_count_t got = sf_readf_float(file, chunk.data(), want);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f)
            for (std::size_t c = 0; c < ch; ++c)
                audio.channels[c][static_cast<std::size_t>(done + f)] =
                    chunk[static_cast<std::size_t>(f) * ch + c];
        done += got;
    }
    audio.frames = done;
    return audio;
}

// The settings for this run: a private copy of the user's settings with the overrides.
void prepareSettings(SettingsStore& store, const Options& o) {
    const SettingsStore user(SettingsStore::Access::ReadOnly);
    for (const SettingKey& key : settingKeys())
        if (user.contains(key.name)) store.setValue(key.name, user.value(key.name));
    // The file is the only input; nothing is played through.
    store.remove(keys::outputDeviceName);
    store.setValue(keys::knobWaveStyle, render::rawValue(o.style));
    for (const auto& [key, value] : o.overrides)
        store.setValue(key.toUtf8().constData(), value);
}

// Sources of one frame, fetched at most once each, as the view asks for them.
struct FrameSources {
    explicit FrameSources(DisplayModel* model) : model(model) {}
    DisplayModel* model;
    std::optional<std::optional<std::vector<double>>> spectrum;
    std::optional<std::optional<std::vector<float>>> samples;

    render::PictureSources sources() {
        render::PictureSources s;
        s.level = [this] { return model ? double(model->level()) : 0.0; };
        s.spectrum = [this] {
            if (!spectrum) spectrum = model ? model->spectrum() : std::nullopt;
            return *spectrum;
        };
        s.samples = [this] {
            if (!samples) samples = model ? model->displaySamples() : std::nullopt;
            return *samples;
        };
        return s;
    }
};

int runRender(const QCommandLineParser& parser) {
    Options o;
    if (const QString error = readOptions(parser, o); !error.isEmpty()) return fail(error);
    const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (o.style == render::KnobWaveStyle::off && !canDrawText)
        return fail(QStringLiteral("the 'off' picture is text, and this orbo-tool runs without fonts"));

    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    SettingsStore store(dir.filePath(QStringLiteral("render.conf")));
    prepareSettings(store, o);

    // The file plays from 20 s before --at (or its start), on a 1/60 s grid ending at --at.
    const long long frames = static_cast<long long>(std::floor(std::min(o.at, history) * frameRate + 1e-9));
    const double playStart = o.at - static_cast<double>(frames) / frameRate;

    std::optional<FileAudio> audio;
    if (!o.audio.isEmpty()) {
        QString error;
        audio = readAudio(o.audio, playStart, o.at, error);
        if (!audio) return fail(error);
        store.setValue(keys::inputDeviceName, QStringLiteral("File"));
    }

    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<DisplayModel> model;
    if (audio) {
        SimDevice device;
        device.id = 1;
        device.name = QStringLiteral("File");
        device.inputStreams = {static_cast<std::uint32_t>(audio->channels.size())};
        device.rate = audio->rate;
        platform.addDevice(device);
        platform.setDefaultInput(1);
        model = std::make_unique<DisplayModel>(
            platform, store, clock, DisplayModelOptions{.clipFilePath = dir.filePath("clips.json")});
        QCoreApplication::processEvents();
        if (!model->running())
            return fail(QStringLiteral("the display model did not start: %1").arg(model->status()));
    }

    // Samples are fed up to the end of each clock step (fed counts from the stretch's start).
    long long fed = 0;
    std::vector<const float*> pointers(audio ? audio->channels.size() : 0);
    const auto feedUntil = [&](double tau) {
        if (!audio) return;
        const long long target = std::min(audio->frames, std::llround(tau * audio->rate) - audio->first);
        while (fed < target) {
            const auto count = static_cast<std::uint32_t>(std::min<long long>(maxBlock, target - fed));
            for (std::size_t c = 0; c < pointers.size(); ++c)
                pointers[c] = audio->channels[c].data() + fed;
            platform.pumpInput(pointers, count);
            fed += count;
        }
    };
    // Steps of at most 1/60 s; the file position is tracked apart from the clock, whose
    // large absolute value cannot resolve the last tiny remainder of a step.
    double position = playStart;
    const auto advanceTo = [&](double tau) {
        while (tau - position > 1e-6) {
            const double step = std::min(1.0 / frameRate, tau - position);
            feedUntil(position + step);
            clock.advance(step);
            position += step;
        }
    };

    const render::KnobWaveStyle style = render::storedStyle(store);
    // The backdrop draws every other frame (at most 30 a second).
    const int every = render::isBackdropStyle(style) ? 2 : 1;
    const render::Size size{static_cast<double>(o.size.width()), static_cast<double>(o.size.height())};
    render::PictureState state;
    for (long long j = frames; j >= 1; --j) {
        advanceTo(o.at - static_cast<double>(j) / frameRate);
        if (j % every != 0) continue;
        FrameSources frame(model.get());
        render::RecordingCanvas discard;
        render::drawStylePicture(discard, size, clock.now(), frame.sources(), store, state);
    }
    advanceTo(o.at);

    FrameSources last(model.get());
    const render::PictureSources sources = last.sources();
    const render::PictureState before = state;
    QImage image(o.size, QImage::Format_ARGB32_Premultiplied);
    if (o.gl) {
        render::GLOffscreen gl;
        if (!gl.isValid()) return fail(QStringLiteral("--canvas gl: %1").arg(gl.error()));
        render::GLFrameRenderer renderer;
        QString why;
        if (!gl.bind(o.size) || !renderer.initialize(&why))
            return fail(QStringLiteral("--canvas gl: %1")
                            .arg(why.isEmpty() ? QStringLiteral("no framebuffer") : why));
        render::composeFrameGL(renderer, o.size, 1.0, clock.now(), sources, store, state);
        image = gl.readBack();
        renderer.release();
    } else {
        render::composeFrame(image, clock.now(), sources, store, state);
    }
    if (!image.save(o.out, "PNG")) return fail(QStringLiteral("cannot write '%1'").arg(o.out));

    if (!o.ops.isEmpty()) {
        render::PictureState replay = before;
        render::RecordingCanvas recording;
        render::drawStylePicture(recording, size, clock.now(), sources, store, replay);
        QSaveFile file(o.ops);
        if (!file.open(QIODevice::WriteOnly) || file.write(recording.toJson()) < 0 || !file.commit())
            return fail(QStringLiteral("cannot write '%1'").arg(o.ops));
    }
    return 0;
}

const ToolCommand command("render", synopsis,
                          "Draws the frame the window would show at a time in an audio file.", declareOptions,
                          runRender);

} // namespace

} // namespace orbo::tool
