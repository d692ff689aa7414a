// The live view under a real X server: for every style (and the ribbon's tube, spin and tube +
// spin), the frames per second the view achieves, the CPU time per frame, the CPU time our own
// geometry and canvas code takes per frame, and the resident memory after it; the time from
// process start to the first picture; and the delay from a click in the audio (as the input
// callback hands it over) to the first frame that shows it.
//
//   orbo-live-bench [--size WxH | --fullscreen] [--seconds S] [--clicks N] [--style RAW] [--panel]
//                   [--drag] [--canvas gl|raster] [--variant TITLE] [--memory] [--malloc-default]
//
// --variant runs one line of the table only ("ribbon tube", "ribbon tube+spin", "analyzer"):
// run in a process of its own, its resident memory is that style's alone. --memory adds, under
// each line, where the resident memory lies (MemoryBreakdown.h). --malloc-default leaves glibc's
// allocator untuned, to show what OrboDisplay's tuning (app/main.cpp) costs and saves.
// --panel shows the on-screen controls with the settings panel open over the picture for the
// whole run (they are hidden otherwise, as when the mouse rests). --drag (implies --panel)
// measures the ribbon with the panel open and still, then while its "Display level" slider is
// dragged back and forth, and counts the renames of the settings file during the drag.
//
// --canvas picks the view's canvas as ORBO_CANVAS does (default: OpenGL where it can be had).
// The CPU time per frame is the whole process's, the OpenGL driver's threads included; the
// canvas time is the drawing thread's while the picture is built, before the driver runs it
// (OpenGL canvas only, from the "orbo.render.gl.cost" category).
//
// Needs DISPLAY (bench/live-view.sh starts Xvfb). Audio comes from the simulated backend,
// fed in real time with loud music-like sound by a 10 ms timer on the main thread.
#include "MemoryBreakdown.h"
#include "app/DisplayViews.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/MusicSignal.h"
#include "audio/sim/SimulatedPlatform.h"
#include "bench/PanelDrag.h"
#include "render/GLOffscreen.h"
#include "render/KnobWaveStyle.h"
#include "render/view/ControlsOverlay.h"
#include "render/view/DisplayView.h"
#include "render/view/SaverFace.h"
#include "render/view/SliderRow.h"
#include "render/view/ValueSlider.h"
#include "store/SettingsStore.h"
#include "tools/CpuTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace orbo;

namespace {

// Runs the event loop for ms milliseconds without spinning, so CPU figures are the view's.
void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Feeds the simulated input 480 frames every 10 ms: loud music, or silence, or a click.
class Feeder {
public:
    explicit Feeder(SimulatedPlatform& platform) : platform_(platform), left_(480), right_(480) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { pump(); });
        timer_.start(10);
    }
    bool silent = false;
    bool clickNext = false;
    qint64 clickAtNs = 0;
    QElapsedTimer wall;

private:
    void pump() {
        for (int i = 0; i < 480; ++i)
            left_[i] = right_[i] = silent ? 0.0f : music_.next();
        if (clickNext) {
            for (int i = 0; i < 48; ++i)
                left_[i] = right_[i] = (i % 2 ? -0.9f : 0.9f);
            clickNext = false;
            clickAtNs = wall.nsecsElapsed();
        }
        const float* channels[] = {left_.data(), right_.data()};
        platform_.pumpInput(channels, 480);
    }

    SimulatedPlatform& platform_;
    QTimer timer_;
    std::vector<float> left_, right_;
    MusicSignal music_;
};

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double threadCpuMs() {
    return 1e3 * tool::threadSeconds();
}

// CPU milliseconds the controls take to paint once, as they paint over every frame of the
// picture (median of 50 renderings into an image of the view's size).
double controlsPaintMs(DisplayView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        image.fill(Qt::transparent);
        const double start = threadCpuMs();
        QPainter painter(&image);
        for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
        painter.end();
        ms.push_back(threadCpuMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Resident memory in MB (VmRSS), or its peak (VmHWM), from /proc/self/status.
double residentMb(const char* field = "VmRSS:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Milliseconds since the process started (its start time in /proc, in clock ticks since boot).
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (in parentheses, which may hold spaces): state is field 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return 0;
    const double startSeconds = fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return (double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9 - startSeconds) * 1e3;
}

// The canvas cost lines of the OpenGL canvas ("build 1.234 ms, run 0.456 ms, 12 draws"),
// collected.
std::vector<double> canvasMs;
std::vector<double> canvasDraws;
QtMessageHandler previousHandler = nullptr;
void collectCost(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrcmp(context.category, "orbo.render.gl.cost") == 0) {
        const QStringList parts = message.split(' ');
        if (parts.size() >= 2 && parts[0] == QLatin1String("build")) canvasMs.push_back(parts[1].toDouble());
        if (parts.size() >= 8 && parts[7] == QLatin1String("draws"))
            canvasDraws.push_back(parts[6].toDouble());
        return;
    }
    previousHandler(type, context, message);
}

struct Variant {
    render::KnobWaveStyle style;
    QString title;
    std::vector<std::pair<const char*, QVariant>> settings;
};

std::vector<Variant> variants() {
    std::vector<Variant> out;
    for (auto style : render::allKnobWaveStyles) {
        if (style == render::KnobWaveStyle::off) continue;
        out.push_back({style, render::title(style), {}});
        if (style != render::KnobWaveStyle::ribbon) continue;
        out.push_back({style, QStringLiteral("ribbon tube"), {{keys::ribbonWindowTube, true}}});
        out.push_back({style, QStringLiteral("ribbon spin"), {{keys::ribbonWindowSpinOn, true}}});
        out.push_back({style,
                       QStringLiteral("ribbon tube+spin"),
                       {{keys::ribbonWindowTube, true}, {keys::ribbonWindowSpinOn, true}}});
    }
    return out;
}

struct Rate {
    double fps = 0;
    double cpuMsPerFrame = 0;
};

Rate measureRate(DisplayView& view, double seconds) {
    const long long frames0 = view.framesDrawn();
    const double cpu0 = tool::processSeconds();
    QElapsedTimer wall;
    wall.start();
    waitMs(int(seconds * 1000));
    const double elapsed = double(wall.nsecsElapsed()) * 1e-9;
    const long long frames = view.framesDrawn() - frames0;
    return {double(frames) / elapsed,
            frames ? (tool::processSeconds() - cpu0) * 1000.0 / double(frames) : 0.0};
}

// The ribbon with the panel open: still, then during a drag of a panel slider.
void reportPanelDrag(DisplayView& view, SettingsStore& settings, double seconds, QTextStream& out) {
    auto* row = view.findChild<SliderRow*>(QString::fromLatin1(keys::displayGainDb));
    if (!row) {
        out << "no \"Display level\" slider in the panel\n";
        return;
    }
    settings.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    settings.flush();
    waitMs(500);
    const Rate still = measureRate(view, seconds);
    RenameCounter renames(settings.fileName());
    int changes = 0;
    const auto counting =
        QObject::connect(&settings, &SettingsStore::changed, [&changes](const QString& key) {
            if (key == QLatin1String(keys::displayGainDb)) ++changes;
        });
    SliderDrag drag(row->slider());
    drag.start();
    const Rate dragged = measureRate(view, seconds);
    const int renamed = renames.count(); // before the release, which writes at once
    drag.stop();
    QObject::disconnect(counting);
    settings.sync(); // the writes still queued (the file's worker runs at a lower priority)
    const int landed = renames.count();
    const auto line = [&](const char* what, const Rate& rate) {
        out << what << QString::number(rate.fps, 'f', 1) << " fps, "
            << QString::number(rate.cpuMsPerFrame, 'f', 2) << " cpu ms/frame\n";
    };
    line("ribbon, panel open and still: ", still);
    line("ribbon, dragging \"Display level\": ", dragged);
    out << "settings file renamed into place " << renamed << " times during " << seconds << " s of drag, "
        << landed << " once the writes it queued and the release's had landed (" << drag.moves()
        << " mouse moves, " << changes << " changes of the value)\n";
    out.flush();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Read before QApplication, which would take --style for itself.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--canvas") qputenv("ORBO_CANVAS", args[i + 1].toLocal8Bit());
    render::preferOneDriverThread(); // as the application does
    if (!args.contains(QStringLiteral("--malloc-default")))
        render::tuneAllocatorForFrames(); // as app/main.cpp
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    previousHandler = qInstallMessageHandler(collectCost);
    QLoggingCategory::setFilterRules(QStringLiteral("orbo.*.debug=false\norbo.render.gl.cost.debug=true"));
    QSize size(1100, 620);
    bool fullScreen = false;
    double seconds = 3;
    int clicks = 10;
    QString only; // one style's raw value; all styles when empty
    QString onlyVariant;
    bool panel = false, memory = false, drag = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--fullscreen")
            fullScreen = true;
        else if (args[i] == "--size" && i + 1 < args.size()) {
            const auto parts = args[++i].split('x');
            if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == "--clicks" && i + 1 < args.size())
            clicks = args[++i].toInt();
        else if (args[i] == "--style" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == "--variant" && i + 1 < args.size())
            onlyVariant = args[++i];
        else if (args[i] == "--panel")
            panel = true;
        else if (args[i] == "--memory")
            memory = true;
        else if (args[i] == "--drag")
            panel = drag = true;
    }

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath("bench.ini"));
    SimulatedPlatform platform;
    platform.addDevice(
        {.id = 1, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
    DisplayModel model(platform, settings, SystemClock::instance(),
                       DisplayModel::Options{.clipFilePath = dir.filePath("clips.json")});
    Feeder feeder(platform);
    feeder.wall.start();

    std::unique_ptr<DisplayView> owned(
        newDisplayView(model, SystemClock::instance(), settings, nullptr, false));
    DisplayView& view = *owned;
    SaverFace saverFace(settings);
    QTimer keepShown; // a mouse that never rests: the controls stay up
    if (panel) {
        settings.setValue(keys::settingsPanelShown, true);
        addSettingsPanel(view, model, saverFace, settings);
        QObject::connect(&keepShown, &QTimer::timeout, [&view] { view.controls()->pokeControls(); });
        keepShown.start(1000);
        view.controls()->pokeControls();
    }
    double firstPictureMs = 0;
    auto first = QObject::connect(&view, &DisplayView::frameDrawn, [&] {
        if (!firstPictureMs) firstPictureMs = msSinceProcessStart();
    });
    view.resize(size);
    if (fullScreen) {
        // Without a window manager the full-screen request alone does not resize the window.
        view.setGeometry(view.screen()->geometry());
        view.showFullScreen();
    } else {
        view.show();
    }
    waitMs(500);
    QObject::disconnect(first);
    // The raster canvas draws the first pictures while the OpenGL one comes up.
    double glFromMs = 0;
    if (qgetenv("ORBO_CANVAS") != "raster") {
        QElapsedTimer waited;
        waited.start();
        while (qstrcmp(view.canvasName(), "gl") != 0 && waited.elapsed() < 60000)
            waitMs(20);
        glFromMs = msSinceProcessStart();
        waitMs(300);
    }

    QTextStream out(stdout);
    out << "view " << view.width() << "x" << view.height() << (fullScreen ? " (full screen)" : "") << ", "
        << view.canvasName() << " canvas, "
        << (panel ? "controls shown with the settings panel open" : "controls hidden") << ", " << seconds
        << " s per style\n"
        << "first picture " << QString::number(firstPictureMs, 'f', 0) << " ms after the process started";
    if (glFromMs > 0) out << ", OpenGL canvas from about " << QString::number(glFromMs, 'f', 0) << " ms";
    out << "\n";
    if (panel) {
        QStringList sizes;
        for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) sizes << QString("%1x%2").arg(child->width()).arg(child->height());
        out << "controls (" << sizes.join(", ") << ") paint in "
            << QString::number(controlsPaintMs(view), 'f', 2) << " ms CPU per frame\n";
    }
    out << QString("%1 %2 %3 %4 %5 %6 %7\n")
               .arg("style", -18)
               .arg("fps", 8)
               .arg("cpu ms/frame", 14)
               .arg("draw ms (median)", 18)
               .arg("canvas ms/frame", 16)
               .arg("draws/frame", 12)
               .arg("resident MB", 12);
    if (drag) {
        reportPanelDrag(view, settings, seconds, out);
        return 0;
    }
    for (const Variant& variant : variants()) {
        const auto style = variant.style;
        if (!only.isEmpty() && render::rawValue(style) != only) continue;
        if (!onlyVariant.isEmpty() && variant.title != onlyVariant) continue;
        settings.setValue(keys::knobWaveStyle, render::rawValue(style));
        for (const auto& [key, value] : variant.settings)
            settings.setValue(key, value);
        waitMs(300);
        canvasMs.clear();
        canvasDraws.clear();
        std::vector<double> drawMs;
        auto connection =
            QObject::connect(&view, &DisplayView::frameDrawn, [&] { drawMs.push_back(view.lastFrameMs()); });
        const long faultsBefore = minorFaults();
        const Rate rate = measureRate(view, seconds);
        const long faults = minorFaults() - faultsBefore;
        QObject::disconnect(connection);
        double canvasTotal = 0;
        for (double ms : canvasMs)
            canvasTotal += ms;
        const double draws = canvasDraws.empty() ? 0 : median(canvasDraws);
        out << QString("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(variant.title, -18)
                   .arg(rate.fps, 8, 'f', 1)
                   .arg(rate.cpuMsPerFrame, 14, 'f', 2)
                   .arg(median(drawMs), 18, 'f', 2)
                   .arg(canvasMs.empty() ? QStringLiteral("-")
                                         : QString::number(canvasTotal / double(canvasMs.size()), 'f', 2),
                        16)
                   .arg(canvasDraws.empty() ? QStringLiteral("-") : QString::number(draws, 'f', 0), 12)
                   .arg(residentMb(), 12, 'f', 0);
        if (memory) {
            out << "    " << bench::MemoryBreakdown::now().text() << "\n";
            // Pages the kernel had to find: memory handed back and taken again each frame.
            out << "    page faults per frame "
                << QString::number(double(faults) / std::max(1.0, rate.fps * seconds), 'f', 0) << "\n";
        }
        out.flush();
        for (const auto& [key, value] : variant.settings)
            settings.remove(key);
    }
    out << "peak resident memory " << QString::number(residentMb("VmHWM:"), 'f', 0) << " MB\n";

    // Click to frame: silence, then one click; the first frame drawn after the click whose
    // spectrum carries it ends the measurement.
    settings.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    std::vector<double> delays;
    for (int c = 0; c < clicks; ++c) {
        feeder.silent = true;
        waitMs(400);
        qint64 shownAt = 0;
        auto connection = QObject::connect(&view, &DisplayView::frameDrawn, [&] {
            if (shownAt || !feeder.clickAtNs) return;
            const auto spectrum = model.spectrum();
            if (spectrum && *std::max_element(spectrum->begin(), spectrum->end()) > -60)
                shownAt = feeder.wall.nsecsElapsed();
        });
        feeder.clickAtNs = 0;
        feeder.clickNext = true;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (shownAt) loop.quit();
        });
        poll.start(1);
        loop.exec();
        QObject::disconnect(connection);
        if (shownAt) delays.push_back(double(shownAt - feeder.clickAtNs) / 1e6);
    }
    feeder.silent = false;
    std::sort(delays.begin(), delays.end());
    out << "click to frame (input callback to drawn frame, ribbon): median "
        << QString::number(median(delays), 'f', 1) << " ms, max "
        << QString::number(delays.empty() ? 0.0 : delays.back(), 'f', 1) << " ms over " << delays.size()
        << " clicks\n";
    return 0;
}
