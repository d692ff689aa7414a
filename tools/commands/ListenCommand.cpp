// orbo-tool listen: opens the display model on the audio server without a window and says
// which input it chose and why, the status, and then the level and the loudest band.
// The user's settings are read but never written: the model works on a private copy.
#include "audio/DisplayModel.h"
#include "audio/pulse/PulsePlatform.h"
#include "audio/spectrum/SpectrumMath.h"
#include "store/SettingsStore.h"
#include "tools/ToolCommand.h"
#include "tools/video/StopSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace orbo::tool {
namespace {

// Maps the model's start-up choice to the short word that reasonSentence expands. None, and any
// value outside the listed cases, gives 'none'.
QString reasonText(DisplayModel::InputChoice choice) {
    switch (choice) {
    case DisplayModel::InputChoice::Stored:
        return QStringLiteral("stored");
    case DisplayModel::InputChoice::Preferred:
        return QStringLiteral("preferred");
    case DisplayModel::InputChoice::Monitor:
        return QStringLiteral("monitor");
    case DisplayModel::InputChoice::Default:
        return QStringLiteral("default");
    case DisplayModel::InputChoice::First:
        return QStringLiteral("first");
    case DisplayModel::InputChoice::None:
        break;
    }
    return QStringLiteral("none");
}

// Takes the words reasonText returns, plus 'requested', which listen uses when --device was given.
// Any other text reads as no input found.
QString reasonSentence(const QString& reason) {
    if (reason == QLatin1String("requested")) return QStringLiteral("asked for with --device");
    if (reason == QLatin1String("stored")) return QStringLiteral("the input chosen last time");
    if (reason == QLatin1String("preferred"))
        return QStringLiteral("its name is one of Orbo's loopback devices");
    if (reason == QLatin1String("monitor")) return QStringLiteral("it carries what the default output plays");
    if (reason == QLatin1String("default")) return QStringLiteral("the system's default input");
    if (reason == QLatin1String("first")) return QStringLiteral("the first input there is");
    return QStringLiteral("no input found");
}

// One compact JSON object per line, flushed at once, so a program reading the pipe sees each
// report as it is made.
void printLine(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Written as UTF-8 and flushed, so text reports appear at once in a pipe too.
void printText(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The command's options; a new option is declared here and read in listen.
void declareOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("device"),
         QStringLiteral("Listen to the input of this name instead of the start-up choice."),
         QStringLiteral("name")},
        {QStringLiteral("seconds"),
         QStringLiteral("Stop after this many seconds (default: run until stopped)."), QStringLiteral("n")},
        {QStringLiteral("interval"), QStringLiteral("Seconds between reports, 0.005 to 10 (default 0.1)."),
         QStringLiteral("s")},
        {QStringLiteral("json"), QStringLiteral("One JSON object a line instead of text.")},
        {QStringLiteral("verbose"), QStringLiteral("Also show the audio subsystem's log.")},
    });
}

int listen(const QCommandLineParser& parser) {
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("listen: unexpected argument '%1'").arg(parser.positionalArguments().first()));
    const bool json = parser.isSet(QStringLiteral("json"));
    const bool verbose = parser.isSet(QStringLiteral("verbose"));
    // value is empty both when --device is absent and when it is given as --device=''. isSet tells
    // the two apart.
    const QString device = parser.value(QStringLiteral("device"));
    if (parser.isSet(QStringLiteral("device")) && device.isEmpty())
        return fail(QStringLiteral("--device needs an input name"));
    // −1 stands for no limit; only a positive --seconds starts the quit timer.
    double seconds = -1;
    if (parser.isSet(QStringLiteral("seconds"))) {
        const auto v = parseNumber(parser.value(QStringLiteral("seconds")));
        if (!v || !(*v > 0)) return fail(QStringLiteral("--seconds needs a positive number"));
        seconds = *v;
    }
    double interval = 0.1;
    if (parser.isSet(QStringLiteral("interval"))) {
        const auto v = parseNumber(parser.value(QStringLiteral("interval")));
        // The interval becomes whole milliseconds for the timer: 0.005 gives 5 ms and 10 gives
        // 10000 ms.
        if (!v || !(*v >= 0.005 && *v <= 10))
            return fail(QStringLiteral("--interval needs a number of seconds from 0.005 to 10"));
        interval = *v;
    }
    // Without --verbose, every category under orbo.audio is silenced before the platform and the
    // model start logging.
    if (!verbose) QLoggingCategory::setFilterRules(QStringLiteral("orbo.audio*=false"));

    // Checked before any settings are copied or a model is built, so an unreachable server fails
    // early with the connection's own error.
    PulsePlatform platform;
    if (!platform.serverAvailable())
        return fail(QStringLiteral("cannot reach the audio server (%1)").arg(platform.connectionError()));

    // A private copy of the user's settings, so that the start-up choice writes nothing back.
    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("cannot create a temporary folder"));
    // The user's store is opened read-only. Only the keys it actually contains are copied, so
    // absent ones keep their defaults in the copy.
    const SettingsStore user(SettingsStore::Access::ReadOnly);
    SettingsStore copy(dir.filePath(QStringLiteral("settings.ini")));
    for (const SettingKey& key : settingKeys())
        if (user.contains(key.name))
            copy.setValue(key.name, user.backing().value(QString::fromLatin1(key.name)));
    // The requested name goes into the copy as the stored input, so the model tries it at
    // start-up.
    if (!device.isEmpty()) copy.setValue(keys::inputDeviceName, device);

    // The model works on the copy, and its clips file lies in the temporary folder too. Both
    // vanish when dir goes out of scope.
    DisplayModel model(platform, copy, SystemClock::instance(),
                       DisplayModelOptions{dir.filePath(QStringLiteral("clips.json")), nullptr});
    // A requested name that is not there is replaced by the start-up choice: refuse instead.
    if (!device.isEmpty() && (model.deviceName() != device || !model.selectedDevice())) {
        QStringList names;
        for (const InputDevice& d : model.devices())
            names << d.name;
        return fail(
            QStringLiteral("no input named '%1' (inputs: %2)").arg(device, names.join(QStringLiteral(", "))));
    }
    // With --device the reason is 'requested' whatever the model reports as its start-up choice.
    const QString reason = device.isEmpty() ? reasonText(model.startupChoice()) : QStringLiteral("requested");

    if (json) {
        // The header line also names the server and the user's settings file that was read.
        printLine({{"input", model.deviceName()},
                   {"reason", reason},
                   {"status", model.status()},
                   {"running", model.running()},
                   {"sampleRate", model.sampleRate()},
                   {"channels", qint64(model.capturedChannels())},
                   {"server", platform.serverName()},
                   {"settings", user.fileName()}});
    } else {
        // '-' stands for no input. The reason word is followed by its sentence, e.g. 'monitor: it
        // carries what the default output plays'.
        printText(QStringLiteral("input:  %1 (%2: %3)")
                      .arg(model.deviceName().isEmpty() ? QStringLiteral("-") : model.deviceName(), reason,
                           reasonSentence(reason)));
        printText(QStringLiteral("status: %1")
                      .arg(model.status().isEmpty() ? QStringLiteral("listening") : model.status()));
    }

    // Wall-clock start in milliseconds. Each report's t is measured from it.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // Ctrl+C or SIGTERM ends the listening at the next report, the way the time limit does,
    // so that everything is torn down in order; a second signal ends the process at once.
    const StopSignals::Scope stopSignals{QString()};
    QTimer report;
    // The lambda captures locals by reference; all of them outlive exec, which runs inside this
    // function.
    QObject::connect(&report, &QTimer::timeout, [&] {
        // A signal quits the loop here, at a report, rather than in the handler.
        if (StopSignals::received()) {
            QCoreApplication::quit();
            return;
        }
        const auto bands = model.spectrum();
        int peak = -1;
        // Index of the loudest band, the first one on ties; −1 while the model has no spectrum.
        if (bands) peak = int(std::max_element(bands->begin(), bands->end()) - bands->begin());
        const double peakHz = peak >= 0 ? SpectrumMath::bandFrequency(peak) : 0.0;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (json) {
            printLine({{"t", double(now - started) / 1000.0},
                       {"unixMs", now},
                       {"level", double(model.level())},
                       {"fastLevel", double(model.fastLevel())},
                       {"peakBand", peak},
                       {"peakHz", peakHz},
                       {"peakDb", peak >= 0 ? (*bands)[peak] : -120.0},
                       {"running", model.running()},
                       {"samples", qint64(model.capturedSamples())},
                       {"input", model.deviceName()},
                       {"status", model.status()}});
        } else {
            // Level times 30, rounded: a level of 0.5 gives 15 '#'. The bar is padded to 30
            // columns, left-aligned, so the peak column stays put.
            const QString bar(int(model.level() * 30 + 0.5f), QChar(u'#'));
            printText(
                QStringLiteral("level %1 %2 peak %3")
                    .arg(double(model.level()), 4, 'f', 2)
                    .arg(bar, -30)
                    .arg(peak >= 0 ? QStringLiteral("%1 Hz").arg(peakHz, 0, 'f', 0) : QStringLiteral("-")) +
                (model.status().isEmpty() ? QString() : QStringLiteral("  (%1)").arg(model.status())));
        }
    });
    // 0.1 s becomes a 100 ms period; the first report comes one interval after the start.
    report.start(int(interval * 1000));
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), &QCoreApplication::quit);
    // Any non-zero result of the event loop becomes exit code 1.
    return QCoreApplication::exec() == 0 ? 0 : 1;
}

// Registered as the 'listen' command during static initialisation.
const ToolCommand command("listen", "[--device NAME] [--seconds N] [--json] [--interval S] [--verbose]",
                          "Opens the audio input as the application would and prints its level.",
                          declareOptions, listen);

} // namespace
} // namespace orbo::tool
