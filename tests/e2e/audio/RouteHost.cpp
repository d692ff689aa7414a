// orbo-route-host: the display model, "Send all sound through Orbo Stereo" and the silence
// advice on the real audio server, wired as OrboDisplay wires them, without a window. It
// prints its state as one JSON line whenever it changes, and reads commands, one a line:
// "toggle" (the action), "listen" (the advice's button) and "quit" (as the Quit menu item:
// the application quits, so what the action did is undone). Test-only: never installed.
#include "audio/DisplayModel.h"
#include "audio/SilenceAdvisor.h"
#include "audio/SoundRouter.h"
#include "audio/pulse/PulsePlatform.h"
#include "audio/pulse/PulseRouting.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace orbo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PulsePlatform platform;
    PulseRouting routing(platform);
    SettingsStore settings;
    DisplayModel model(platform, settings, SystemClock::instance());
    SoundRouter router(model, platform, &routing);
    SilenceAdvisor advisor(model, platform, &routing, SystemClock::instance());

    QByteArray last;
    const auto report = [&] {
        const QJsonObject state{{"input", model.deviceName()},
                                {"running", model.running()},
                                {"status", model.status()},
                                {"output", model.outputName()},
                                {"outputStatus", model.outputStatus()},
                                {"available", router.available()},
                                {"active", router.active()},
                                {"problem", router.problem()},
                                {"advice", advisor.advice()},
                                {"switchTitle", advisor.switchTitle()}};
        const QByteArray line = QJsonDocument(state).toJson(QJsonDocument::Compact);
        if (line == last) return;
        last = line;
        std::fprintf(stdout, "%s\n", line.constData());
        std::fflush(stdout);
    };
    for (auto signal : {&DisplayModel::deviceNameChanged, &DisplayModel::statusChanged,
                        &DisplayModel::outputNameChanged, &DisplayModel::outputStatusChanged})
        QObject::connect(&model, signal, report);
    QObject::connect(&router, &SoundRouter::changed, report);
    QObject::connect(&advisor, &SilenceAdvisor::adviceChanged, report);
    report();

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) return QCoreApplication::quit();
        for (const QByteArray& command : QByteArray(buffer, int(n)).split('\n')) {
            if (command == "toggle") router.toggle();
            if (command == "listen") advisor.switchInput();
            if (command == "quit") QCoreApplication::quit();
        }
        report();
    });
    const int code = app.exec();
    report();
    return code;
}
