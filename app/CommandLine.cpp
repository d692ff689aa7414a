/*
 * Splits argv into Qt's options and the program's own, turns the own ones into a launch request
 * and settles the Qt platform before any application object exists. prepareStart runs the steps in
 * order: ownArguments separates the lists and remembers a -platform value, the parser answers
 * help, version or a usage error, readRequest fills the request, and chooseWindowSystem checks for
 * an X11 display and may set QT_QPA_PLATFORM to xcb. The pointers in start.qtArguments point into
 * argv itself.
 */
#include "app/CommandLine.h"

#include "common/CommandLine.h"

#include <QLoggingCategory>
#include <X11/Xlib.h>
#include <cstdio>

namespace orbo {

namespace {

Q_LOGGING_CATEGORY(lcStart, "orbo.app.start")

const QString program = QStringLiteral("OrboDisplay");

// The options every Qt program accepts (QGuiApplication and QApplication read them from
// argv): they are left for Qt, the rest is ours. Qt's -style (a widget style) is not among
// them: --style is the display style here.
bool isQtOption(const QString& argument, bool& takesValue) {
    static const QStringList withValue = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("session"),
                                          QStringLiteral("name"),
                                          QStringLiteral("title")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount")};
    // An argument without a dash (a value of ours or a positional argument) is always ours.
    if (!argument.startsWith(QLatin1Char('-'))) return false;
    // Qt reads "-platform" and "--platform" alike, and "-style=fusion" as well.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "--display=:1" gives the name "display" with its value inline, so takesValue is false and
    // the next argument is not taken; "--display :1" takes ":1" as well.
    const bool inlineValue = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    takesValue = withValue.contains(name) && !inlineValue;
    // Flags are Qt's too but never take a value.
    return withValue.contains(name) || flags.contains(name);
}

QStringList ownArguments(int argc, char** argv, QString& platformArgument, std::vector<char*>& qtArguments) {
    QStringList own;
    // The list is rebuilt from the program name on each call.
    qtArguments = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        if (!isQtOption(argument, takesValue)) {
            own << argument;
            continue;
        }
        qtArguments.push_back(argv[i]);
        // Only "-platform" or "--platform", with or without "=value", ends in "-platform" before
        // any '='; "-platformtheme" does not.
        const bool isPlatform = argument.section(QLatin1Char('='), 0, 0).endsWith(QLatin1String("-platform"));
        // A value-taking option given last has nothing after it to take; it goes to Qt alone.
        if (takesValue && i + 1 < argc) {
            ++i;
            qtArguments.push_back(argv[i]);
            if (isPlatform) platformArgument = QString::fromLocal8Bit(argv[i]);
        } else if (isPlatform) {
            // The inline form: "-platform=xcb" gives "xcb".
            platformArgument = argument.section(QLatin1Char('='), 1);
        }
    }
    qtArguments.push_back(nullptr); // argv ends with a null pointer
    return own;
}

// --style, --fullscreen, --hidden, --start-saver; an error message, or empty.
QString readRequest(const QCommandLineParser& parser, LaunchRequest& request) {
    // An unknown style ends reading at once, before the flags are looked at.
    if (parser.isSet(QStringLiteral("style"))) {
        const QString name = parser.value(QStringLiteral("style"));
        request.style = LaunchRequest::styleNamed(name);
        if (request.style.isEmpty())
            return QStringLiteral("unknown style '%1'; the styles are %2")
                .arg(name, LaunchRequest::styleNames().join(QStringLiteral(", ")));
    }
    request.fullScreen = parser.isSet(QStringLiteral("fullscreen"));
    request.hidden = parser.isSet(QStringLiteral("hidden"));
    request.startSaver = parser.isSet(QStringLiteral("start-saver"));
    // The saver may go with either of these; only these two together are refused.
    if (request.hidden && request.fullScreen)
        return QStringLiteral("--hidden and --fullscreen exclude each other");
    return QString();
}

// Opening a connection tests that the display is reachable, not only that DISPLAY is set.
bool canOpenX11Display() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// Picks the window system: X11, through XWayland on a Wayland session, because the screen
// saver's grabs, covers and idle counter are X11's. A platform asked for by name that is
// not a window system (offscreen, minimal, vnc) is left alone. False when there is none.
bool chooseWindowSystem(const QString& platformArgument) {
    // The -platform argument wins over the environment variable.
    const QString requested =
        !platformArgument.isEmpty() ? platformArgument : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    const bool asksWayland = requested.startsWith(QLatin1String("wayland"));
    // Only an empty request, one for Wayland or one for xcb goes on to the X11 check.
    if (!requested.isEmpty() && !asksWayland && !requested.startsWith(QLatin1String("xcb"))) return true;

    // Without a reachable X server there is no window system for the saver, whatever else runs.
    const bool hasX11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!hasX11 || !canOpenX11Display()) return false;
    if (asksWayland)
        qCInfo(lcStart).noquote() << QStringLiteral(
            "QT_QPA_PLATFORM asks for Wayland; running through XWayland instead, because the screen "
            "saver needs X11");
    // On a Wayland session xcb is forced so Qt does not pick Wayland by itself; on a plain X11
    // session with nothing asked the environment is left as it is.
    if (asksWayland || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

std::optional<int> prepareStart(int argc, char** argv, StartArguments& start) {
    QString platformArgument;
    const QStringList arguments = ownArguments(argc, argv, platformArgument, start.qtArguments);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orbo Visualizer: moving pictures of the music your computer plays.\n"
                       "With one already running on this display, a start hands it the options and ends.\n"
                       "Also accepts Qt's standard options, such as -platform and -display."));
    cli::addStandardOptions(parser);
    parser.addOptions({
        {QStringLiteral("style"),
         QStringLiteral("Show the display style NAME: %1.")
             .arg(LaunchRequest::styleNames().join(QStringLiteral(", "))),
         QStringLiteral("NAME")},
        {QStringLiteral("fullscreen"), QStringLiteral("Show the window full screen.")},
        {QStringLiteral("hidden"),
         QStringLiteral("Start in the tray, without the window (a running one goes there).")},
        {QStringLiteral("start-saver"), QStringLiteral("Start the screen saver at once.")},
    });
    // An exit code from cli::parse ends the start with that code before the request is read.
    if (const auto exitCode = cli::parse(parser, arguments, program)) return exitCode;
    if (!parser.positionalArguments().isEmpty())
        return cli::usageError(
            program, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (const QString error = readRequest(parser, start.request); !error.isEmpty())
        return cli::usageError(program, error);

    // Only the argument is refused here; a Wayland QT_QPA_PLATFORM is turned into xcb by
    // chooseWindowSystem instead.
    if (platformArgument.startsWith(QLatin1String("wayland"))) {
        // An explicit -platform wayland would win over the environment; X11 is needed.
        return cli::usageError(program, QStringLiteral("-platform wayland is not supported; the screen "
                                                       "saver needs X11 (XWayland)"));
    }
    // The message goes straight to stderr, as no application object exists yet.
    if (!chooseWindowSystem(platformArgument)) {
        std::fputs("no display: set DISPLAY or run inside a desktop session\n", stderr);
        return 1;
    }
    return std::nullopt;
}

} // namespace orbo
