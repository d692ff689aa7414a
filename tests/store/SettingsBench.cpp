// orbo-settings-bench: what a slider drag's settings writes cost the picture's thread. Each
// iteration is one change of a setting followed by one turn of the event loop (where a file
// write that is due runs), 10 ms apart as a drag's mouse moves come. "QSettingsSync" is the
// way of writing the file at every change (QSettings::sync, an fsync included) for comparison.
// The file is in the build folder, on the disk the user's settings would be on.
//   build/tests/store/orbo-settings-bench [--benchmark_min_time=2]
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace orbo {
namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/settings-bench-XXXXXX"));
    return dir;
}

void pause(benchmark::State& state) {
    state.PauseTiming();
    QThread::msleep(10);
    state.ResumeTiming();
}

void SettingsStoreDrag(benchmark::State& state) {
    SettingsStore store(folder().filePath(QStringLiteral("store.ini")));
    double value = 0;
    for (auto _ : state) {
        store.setValue(keys::ribbonPetals, value += 1);
        QCoreApplication::processEvents();
        pause(state);
    }
    store.sync();
}
BENCHMARK(SettingsStoreDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

void QSettingsSync(benchmark::State& state) {
    QSettings settings(folder().filePath(QStringLiteral("qsettings.ini")), QSettings::IniFormat);
    double value = 0;
    for (auto _ : state) {
        settings.setValue(QStringLiteral("ribbonPetals"), value += 1);
        settings.sync();
        pause(state);
    }
}
BENCHMARK(QSettingsSync)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace orbo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
