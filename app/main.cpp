// OrboDisplay: the desktop application. Builds the frame of the program and runs its loop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DisplayWindow.h"
#include "app/SingleInstance.h"
#include "common/Version.h"
#include "render/GLOffscreen.h"
#include "render/ThemePalette.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

// The window and its menus always look dark, whatever the desktop's theme, in the colours of
// the controls.
void forceDarkAppearance(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(orbo::render::Theme::qtPalette());
}

} // namespace

int main(int argc, char** argv) {
    // --help, --version and a missing display are answered before Qt opens any window.
    if (const auto exitCode = orbo::prepareStart(argc, argv)) return *exitCode;
    orbo::render::preferOneDriverThread();
    QApplication::setApplicationName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationVersion(QLatin1String(orbo::versionString));
    QApplication::setOrganizationName(QStringLiteral("Orbo"));
    QApplication::setDesktopFileName(QStringLiteral("orbo-visualizer"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // closing the window only hides it

    // A second launch brings the running instance's window to the front and ends here,
    // before it opens any audio stream or touches the settings.
    if (orbo::SingleInstance::askRunningToShow()) return 0;
    orbo::SingleInstance instance;
    instance.listen();
    QObject::connect(&instance, &orbo::SingleInstance::showRequested, [] { orbo::DisplayWindow::show(); });
    forceDarkAppearance(app);

    auto& delegate = orbo::AppDelegate::shared();
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();
    app.exec();
    return 0;
}
