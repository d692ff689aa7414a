// OrboDisplay: the desktop application. Builds the frame of the program and runs its loop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "common/Version.h"
#include "render/GLOffscreen.h"
#include "render/ThemePalette.h"

#include <QApplication>
#include <QStyleFactory>
#include <cstdio>

namespace {

// The window and its menus always look dark, whatever the desktop's theme, in the colours of
// the controls.
void forceDarkAppearance(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(orbo::render::Theme::qtPalette());
}

} // namespace

int main(int argc, char** argv) {
    // --help, --version, a usage error and a missing display are answered before Qt opens any
    // window; the options of our own are taken out of what Qt reads.
    orbo::StartArguments start;
    if (const auto exitCode = orbo::prepareStart(argc, argv, start)) return *exitCode;
    orbo::render::preferOneDriverThread();
    orbo::render::tuneAllocatorForFrames();
    QApplication::setApplicationName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationVersion(QLatin1String(orbo::versionString));
    QApplication::setOrganizationName(QStringLiteral("Orbo"));
    QApplication::setDesktopFileName(QStringLiteral("orbo-visualizer"));
    int qtArgc = int(start.qtArguments.size()) - 1;
    QApplication app(qtArgc, start.qtArguments.data());
    app.setQuitOnLastWindowClosed(false); // closing the window only hides it

    // A launch on a display where the program runs already hands its request to the running
    // instance and ends here, before it opens any audio stream or touches the settings; when
    // that instance does not confirm in time, the launch says so and fails rather than start a
    // second one.
    orbo::SingleInstance instance;
    switch (instance.start(start.request)) {
    case orbo::SingleInstance::Start::Handed:
        return 0;
    case orbo::SingleInstance::Start::NoAnswer:
        std::fprintf(stderr, "OrboDisplay: %s\n", qPrintable(instance.errorString()));
        return 1;
    case orbo::SingleInstance::Start::Running:
        break;
    }
    forceDarkAppearance(app);

    auto& delegate = orbo::AppDelegate::shared();
    QObject::connect(&instance, &orbo::SingleInstance::requested, &delegate,
                     &orbo::AppDelegate::handleRequest);
    delegate.setStartHidden(start.request.hidden);
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();
    delegate.handleRequest(start.request);
    orbo::quitOnTerminationSignals();
    app.exec();
    return 0;
}
