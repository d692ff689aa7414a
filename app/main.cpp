// OrboDisplay: the desktop application. Builds the frame of the program and runs its loop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "common/Version.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace {

// The window and its menus always look dark, whatever the desktop's theme.
void forceDarkAppearance(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    const QColor window(20, 22, 26), base(30, 33, 38), text(232, 234, 237), muted(139, 146, 156);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, base);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, muted);
    dark.setColor(QPalette::Highlight, QColor(74, 110, 192));
    dark.setColor(QPalette::HighlightedText, text);
    dark.setColor(QPalette::Disabled, QPalette::Text, muted);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    app.setPalette(dark);
}

} // namespace

int main(int argc, char** argv) {
    // --help, --version, a usage error and a missing display are answered before Qt opens any
    // window; the options of our own are taken out of what Qt reads.
    orbo::StartArguments start;
    if (const auto exitCode = orbo::prepareStart(argc, argv, start)) return *exitCode;
    QApplication::setApplicationName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orbo Visualizer"));
    QApplication::setApplicationVersion(QLatin1String(orbo::versionString));
    QApplication::setOrganizationName(QStringLiteral("Orbo"));
    QApplication::setDesktopFileName(QStringLiteral("orbo-visualizer"));
    int qtArgc = int(start.qtArguments.size()) - 1;
    QApplication app(qtArgc, start.qtArguments.data());
    app.setQuitOnLastWindowClosed(false); // closing the window only hides it

    // A launch on a display where the program runs already hands its request to the running
    // instance and ends here, before it opens any audio stream or touches the settings.
    if (orbo::SingleInstance::passToRunning(start.request)) return 0;
    orbo::SingleInstance instance;
    instance.listen();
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
